#pragma once

#include "export/export_run.h"

#include <array>
#include <string>
#include <string_view>

// The lines of the working database with their journal and account, as the
// spreadsheet and CSV exports read them.
namespace tallyrin::exports::line_query {

// FROM clause joining Transactieregels to Dagboek and Grootboek. Every line
// is read: one whose journal or account has no row of its company and year
// comes with those columns empty.
inline constexpr std::string_view kJoin
    = " FROM ((Transactieregels LEFT JOIN Dagboek ON (Transactieregels.jrnID=Dagboek.jrnID) AND "
      "(Transactieregels.companyIdent=Dagboek.companyIdent) AND (Transactieregels.fiscalYear=Dagboek.fiscalYear)) "
      "LEFT JOIN Grootboek ON ((Transactieregels.accID=Grootboek.accID) AND "
      "(Transactieregels.companyIdent=Grootboek.companyIdent) AND "
      "(Transactieregels.fiscalYear=Grootboek.fiscalYear)))";

inline constexpr std::string_view kSelect
    = "SELECT Transactieregels.jrnID, Dagboek.desc AS 'Dagboekomschr', Dagboek.jrnTp, Transactieregels.periodNumber, "
      "Transactieregels.Trnr, Transactieregels.Trdesc, Transactieregels.sourceID, Transactieregels.userID, "
      "Transactieregels.nr, Transactieregels.trDt, Transactieregels.accID, Grootboek.accTp, Grootboek.leadCode, "
      "Grootboek.leadReference, Grootboek.accDesc, Transactieregels.effDate, Transactieregels.docRef, "
      "Transactieregels.invRef, Transactieregels.orderRef, Transactieregels.receivingDocRef, "
      "Transactieregels.shipDocRef, Transactieregels.costID, Transactieregels.projID, Transactieregels.prodID, "
      "Transactieregels.qntity, Transactieregels.desc AS 'TRANOMSCHR', Transactieregels.amnt, "
      "Transactieregels.amntTp, Transactieregels.vatID, Transactieregels.curCode, Transactieregels.bankAccNr, "
      "Transactieregels.curAmnt, Transactieregels.custSupID, Transactieregels.companyIdent, "
      "Transactieregels.fiscalYear";

// Columns of kSelect, by position.
enum : int {
    cJrnID,
    cJournalDesc,
    cJrnTp,
    cPeriodNumber,
    cTrnr,
    cTrdesc,
    cSourceID,
    cUserID,
    cNr,
    cTrDt,
    cAccID,
    cAccTp,
    cLeadCode,
    cLeadReference,
    cAccDesc,
    cEffDate,
    cDocRef,
    cInvRef,
    cOrderRef,
    cReceivingDocRef,
    cShipDocRef,
    cCostID,
    cProjID,
    cProdID,
    cQntity,
    cLineDesc,
    cAmnt,
    cAmntTp,
    cVatID,
    cCurCode,
    cBankAccNr,
    cCurAmnt,
    cCustSupID,
    cCompanyIdent,
    cFiscalYear,
    cColumnCount
};

// The columns that the CSV, ODS and XLSX exports write after a line's amounts, in order.
inline constexpr std::array<int, 8> kMiddleColumns { cVatID, cCurCode, cBankAccNr, cInvRef, cOrderRef, cReceivingDocRef,
    cShipDocRef, cCustSupID };

// What the working database holds that none of the exports of these lines
// (CSV, ODS, XLSX) write, beside kNotCarriedByLineExports.
inline constexpr NotCarried kJoinedLinesNotCarried[] = { { "Relaties", "taxRegistrationCountry" },
    { "Relaties", "relationshipID" }, { "Relaties", "opBalDesc" }, { "Relaties", "opBalTp" },
    { "Relaties", "clBalDesc" }, { "Relaties", "clBalTp" }, { "Relaties", "custSupGrpID" },
    { "Adressen", "property", "custSupID IS NOT '****'" }, { "Adressen", "region", "custSupID IS NOT '****'" },
    { "Grootboek", "leadDescription" }, { "Grootboek", "leadCrossRef" }, { "Dagboek", "offsetAccID" },
    { "Dagboek", "bankAccNr" }, { "Transactieregels", "Settdate" }, { "Transactieregels", "recRef" },
    { "Transactieregels", "matchKeyID" }, { "Transactieregels", "artGrpID" }, { "Transactieregels", "workCostArrRef" },
    { "Transactieregels", "qntityID" }, { "Transactieregels", "bankIdCd" }, { "Transactieregels", "offsetBankAccNr" },
    { "Transactieregels", "curAmnt" }, { "Transactieregels", "vatPerc" }, { "Transactieregels", "vatAmnt" },
    { "Transactieregels", "vatAmntTp" } };

// The general data and the company's own addresses, which the CSV and ODS
// files do not write.
inline constexpr NotCarried kJoinedLinesGeneralNotCarried[] = { { "Algemeen", "startDate" }, { "Algemeen", "endDate" },
    { "Algemeen", "curCode" }, { "Algemeen", "dateCreated" }, { "Algemeen", "softwareDesc" },
    { "Algemeen", "softwareVersion" }, { "Algemeen", "RGSVersion" }, { "Algemeen", "Commercenr" },
    { "Algemeen", "companyName" }, { "Algemeen", "taxRegistrationCountry" }, { "Algemeen", "taxRegIdent" },
    { "Adressen", "", "custSupID = '****'" } };

// The lines in the order they were stored.
inline std::string statement()
{
    return std::string(kSelect) + std::string(kJoin) + " ORDER BY Transactieregels.rowid";
}

} // namespace tallyrin::exports::line_query
