/*
 * Makes the concrete import and export formats known to the program by calling each one's own
 * register function, readers first and then writers; it keeps no state itself.
 */
#include "app/readers_and_writers.h"

#include "export/csv_writer.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/gdpdu_export.h"
#include "export/ods_export.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "import/financial_xml_reader.h"
#include "import/flat_reader.h"

namespace tallyrin::app {

void registerReadersAndWriters()
{
    import::registerFlatAuditfileReader();
    import::registerFinancialXmlReaders();
    // A new writer needs its call here and its header above.
    exports::registerFlatAuditfileWriter();
    exports::registerXaf2Writer();
    exports::registerCsvWriter();
    exports::registerFecFlatWriter();
    exports::registerXaf3Writer();
    exports::registerXaf4Writer();
    exports::registerOdsWriter();
    exports::registerGdpduWriter();
}

} // namespace tallyrin::app
