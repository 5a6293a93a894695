/*
 * Takes a copy of a fixed list of globals when the listener is constructed and writes the copies
 * back at the start of each test. Each entry pairs a name with a closure that refers to the global
 * and holds its value. The constructor builds the list and OnTestStart runs the closures in list
 * order. Whatever the globals hold at construction becomes the start of each test, so the listener
 * must be made before anything changes them.
 */
#include "support/shared_state_per_test.h"

#include "core/shared_state.h"

#include <atomic>

namespace tallyrin::testing {

namespace {

// More specialized than the plain overload below, so it is chosen for a Guarded: the value goes
// out through get() and back through set().
template <typename T> std::function<void()> keep(Guarded<T>& slot)
{
    return [&slot, value = slot.get()] { slot.set(value); };
}

// An atomic cannot be copied, so the plain overload would not compile for it; the closure holds
// the loaded value instead.
template <typename T> std::function<void()> keep(std::atomic<T>& slot)
{
    return [&slot, value = slot.load()] { slot.store(value); };
}

// The slot is captured by reference and must outlive the closure. The kept value is const inside
// the lambda, so it can be put back any number of times.
template <typename T> std::function<void()> keep(T& slot)
{
    return [&slot, value = slot] { slot = value; };
}

// A global under its own name, which the check against the header compares.
#define KEEP(global)                                                                                                   \
    SharedStatePerTest::Restore                                                                                        \
    {                                                                                                                  \
#global, keep(global)                                                                                          \
    }

} // namespace

SharedStatePerTest::SharedStatePerTest()
{
    using namespace DeclaratiesADF;
    using namespace DECLenFUNCTIES;
    m_restores = {
        KEEP(sADFmainType),
        KEEP(sADFsoftware),
        KEEP(sADFcompID),
        KEEP(sADFyear),
        KEEP(bOPTIONmultiple),
        KEEP(bMultipleOpgedeeld),
        KEEP(bCheckRelaties),
        KEEP(bUniekeCompanyID),
        KEEP(bPeriode),
        KEEP(bOBonlyFirstxaf),
        KEEP(bDeleteSpecial),
        KEEP(bODS),
        KEEP(ISplitSET),
        { "entityYearFilter", [filter = entityYearFilter()] { setEntityYearFilter(filter); } },
        KEEP(Dshare),
        KEEP(fSWAPfolder),
        KEEP(sRGSversie),
        KEEP(bSortADFfiles),
        KEEP(bComprimeren),
        KEEP(sFILTERoptionsYEAR),
        KEEP(sFILTERoptionsENTITY),
        KEEP(filterVELD),
        KEEP(filterOPERATOR),
        KEEP(filterWAARDE),
        KEEP(filterveldenAAN),
        KEEP(filterBamt2saldo),
        KEEP(filterBaccIDdetails),
        KEEP(filterDRAAIaan),
        KEEP(filterDRAAIcolField),
        KEEP(filterDRAAIrowField),
        KEEP(filterDRAAIvalueField),
        KEEP(filterDRAAIbewerkingField),
        KEEP(filterDRAAIproperties),
        KEEP(filterTABLElistindex),
        KEEP(fappDATA),
        KEEP(DBfolderALG),
        KEEP(sALGkey),
        KEEP(sProgname),
        KEEP(sProgvers),
    };
}

#undef KEEP

void SharedStatePerTest::OnTestStart(const ::testing::TestInfo&)
{
    for (const Restore& restore : m_restores)
        restore.put();
}

std::vector<std::string> SharedStatePerTest::names() const
{
    std::vector<std::string> names;
    for (const Restore& restore : m_restores)
        names.push_back(restore.name);
    return names;
}

} // namespace tallyrin::testing
