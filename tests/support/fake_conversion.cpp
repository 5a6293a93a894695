/*
 * Registers readers and writers that follow a script instead of parsing or exporting audit files.
 * Each callback logs what the engine and the request held, does a little real work (inserted rows
 * or a partial file), plays the script, and keeps that work by a commit or a rename only when the
 * script succeeds. A gate can hold the job halfway while another thread looks at it and then opens
 * the gate. The gate and the log each guard their state with a mutex.
 */
#include "support/fake_conversion.h"

#include "database/conversion_engine.h"
#include "platform/sqlite.h"
#include "support/writable_database.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace tallyrin::testing {

void Gate::open()
{
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

bool Gate::wait(JobContext& job, bool honourCancel)
{
    std::unique_lock lock(m_mutex);
    m_reached = true;
    while (!m_open) {
        if (honourCancel && job.cancelRequested())
            return false;
        // A cancel request does not signal m_changed, so the wait runs in slices of 5 ms to notice
        // one. The mutex is free meanwhile, which lets open() and reached() in.
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

bool Gate::reached() const
{
    std::lock_guard lock(m_mutex);
    return m_reached;
}

std::string auditfileHead(std::string_view typeCode)
{
    if (typeCode == "10")
        return "CLAIR1.00.00 header line\r\n";
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (typeCode == "30")
        return xml + "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header/></auditfile>\n";
    if (typeCode == "XAS")
        return xml + "<Auditfile xmlns=\"http://www.auditfiles.nl/XAS/2.0\"></Auditfile>\n";
    if (typeCode == "XAA")
        return xml + "<auditfile xmlns=\"http://www.auditfiles.nl/XAA/1.0\"></auditfile>\n";
    return "Dit is geen auditfile.\n";
}

void FakeLog::add(FakeCall call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

std::vector<FakeCall> FakeLog::calls() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so a test can go through it while a job is still adding
    // calls.
    return m_calls;
}

namespace {

// Phases, then the gate, then the scripted end.
Status playScript(const FakeScript& script, JobContext& job, std::string_view firstWord, std::string_view secondWord,
    std::int64_t lines)
{
    if (script.throwInstead)
        throw std::runtime_error("kapot");
    job.status.set(std::string(firstWord));
    job.total = 2;
    job.current = 2;
    job.status.set(std::string(secondWord));
    job.total = 0;
    job.current = 1;
    job.status.set("TRAN");
    job.total = lines;
    // With 9 lines the job stands at 4 of 9 while the gate holds it.
    job.current = lines / 2;
    if (script.gate && !script.gate->wait(job, !script.ignoreCancel))
        return Error::cancelled();
    // Needed besides the gate's own check: a script may have no gate, and wait() returns true once
    // the gate is open even if a cancel has come in. A cancel also takes precedence over failWith.
    if (!script.ignoreCancel && job.cancelRequested())
        return Error::cancelled();
    if (script.failWith)
        return *script.failWith;
    job.current = lines;
    return Status::success();
}

} // namespace

void registerFakeReader(std::string_view typeCode, const FakeScript& script)
{
    // The lambda keeps its own copy of the script, so the caller's object need not outlive the
    // registration.
    ROZazude::registerReader(
        typeCode, [script](ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job) -> Status {
            // Logged before the database is opened, so a call that fails there is still recorded,
            // and before playScript overwrites the status the job came in with.
            FakeCall call { request.typeCode, engine.fAuditfileIN, engine.fDatabase, {}, job.status.get(),
                job.fileCurrent.load(), job.fileCount.load() };
            call.readOptions = request.options;
            call.software = engine.software;
            script.log->add(std::move(call));
            auto db = tallyrin::testing::openWritable(engine.fDatabase.string(), sqlite::OpenMode::ReadWrite);
            if (!db)
                return db.error();
            sqlite::Transaction transaction(db.value());
            auto hasLines = db->tableExists("Transactieregels");
            if (!hasLines.ok())
                return hasLines.error();
            // Without the table nothing is inserted, yet the script still plays with its full line
            // count.
            if (*hasLines) {
                for (std::int64_t i = 0; i < script.lines; ++i) {
                    // Each row carries the name of the first input file, so a test can tell which
                    // file it came from; fAuditfileIN must not be empty here.
                    Status inserted = db->insertRecord("Transactieregels",
                        { { "amnt", 10.0 }, { "amntTp", std::string("D") },
                            { "Trdesc", engine.fAuditfileIN.front().filename().string() } });
                    if (!inserted)
                        return inserted;
                }
            }
            Status played = playScript(script, job, "REL", "GRB", script.lines);
            if (!played)
                return played; // the transaction rolls back
            return transaction.commit();
        });
}

void registerFakeWriter(std::string_view outputCode, const FakeScript& script)
{
    ROZazude::registerWriter(
        outputCode, [script](ROZazude& engine, const ROZazude::WriteRequest& request, JobContext& job) -> Status {
            FakeCall call { request.outputCode, {}, engine.fDatabase, engine.fAuditfileOUT, job.status.get(),
                job.fileCurrent.load(), job.fileCount.load() };
            call.writeOptions = request.options;
            call.software = engine.software;
            script.log->add(std::move(call));
            std::filesystem::path partial = engine.fAuditfileOUT;
            // Appends to the file name itself: "a.xaf" becomes "a.xaf.part", in the same
            // directory, and the output name appears only with the rename.
            partial += ".part";
            {
                // The inner block closes the stream, so the text is on file before the gate can
                // hold the job.
                std::ofstream out(partial, std::ios::binary);
                out << "written";
            }
            Status played = playScript(script, job, "HEAD", "RELA", 4);
            std::error_code ec;
            if (!played) {
                std::filesystem::remove(partial, ec);
                return played;
            }
            std::filesystem::rename(partial, engine.fAuditfileOUT, ec);
            if (ec)
                return Error::make(ErrorKind::Io, ec.message(), engine.fAuditfileOUT.string());
            return Status::success();
        });
}

} // namespace tallyrin::testing
