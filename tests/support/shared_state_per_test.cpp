#include "support/shared_state_per_test.h"

#include "core/shared_state.h"

#include <atomic>

namespace tallyrin::testing {

namespace {

template <typename T> std::function<void()> keep(Guarded<T>& slot)
{
    return [&slot, value = slot.get()] { slot.set(value); };
}

template <typename T> std::function<void()> keep(std::atomic<T>& slot)
{
    return [&slot, value = slot.load()] { slot.store(value); };
}

template <typename T> std::function<void()> keep(T& slot)
{
    return [&slot, value = slot] { slot = value; };
}

} // namespace

SharedStatePerTest::SharedStatePerTest()
{
    using namespace DeclaratiesADF;
    using namespace DECLenFUNCTIES;
    m_restores = {
        keep(sADFmainType),
        keep(fADFfile),
        keep(sADFsoftware),
        keep(sADFcompID),
        keep(sADFyear),
        keep(bOPTIONmultiple),
        keep(bMultipleOpgedeeld),
        keep(bCheckRelaties),
        keep(bUniekeCompanyID),
        keep(bPeriode),
        keep(bOBonlyFirstxaf),
        keep(bDeleteSpecial),
        keep(bODS),
        keep(ISplitSET),
        [filter = entityYearFilter()] { setEntityYearFilter(filter); },
        keep(Dshare),
        keep(fSWAPfolder),
        keep(sRGSversie),
        keep(bSortADFfiles),
        keep(bComprimeren),
        keep(sFILTERoptionsYEAR),
        keep(sFILTERoptionsENTITY),
        keep(filterVELD),
        keep(filterOPERATOR),
        keep(filterWAARDE),
        keep(filterveldenAAN),
        keep(filterBamt2saldo),
        keep(filterBaccIDdetails),
        keep(filterDRAAIaan),
        keep(filterDRAAIcolField),
        keep(filterDRAAIrowField),
        keep(filterDRAAIvalueField),
        keep(filterDRAAIbewerkingField),
        keep(filterDRAAIproperties),
        keep(filterTABLElistindex),
        keep(fappDATA),
        keep(DBfolderALG),
        keep(sALGkey),
        keep(sProgname),
        keep(sProgvers),
    };
}

void SharedStatePerTest::OnTestStart(const ::testing::TestInfo&)
{
    for (const auto& restore : m_restores)
        restore();
}

} // namespace tallyrin::testing
