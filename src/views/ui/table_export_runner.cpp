/*
 * Runs a table export on a worker thread while a modal window shows its progress, and blocks the
 * caller until the worker has ended. A JobContext on the stack carries the traffic between the two
 * threads: the worker finishes it with its outcome, a timer on the GUI thread polls it, and the
 * cancel button sets a request on it. The outcome is read only after the join.
 */
#include "views/ui/table_export_runner.h"

#include "core/dataset.h"
#include "core/job_context.h"
#include "core/shared_state.h"
#include "views/table_export.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace tallyrin::views {

bool runTableExportWindow(
    QWidget* parent, std::shared_ptr<const Dataset> table, const std::filesystem::path& file, bool ods)
{
    TableExportRequest request;
    request.table = std::move(table);
    request.file = file;
    request.ods = ods;
    request.rowsPerFile = DeclaratiesADF::ISplitSET.load();

    JobContext context;
    QDialog window(parent);
    window.setObjectName(QStringLiteral("TableExportWindow"));
    window.setWindowTitle(QStringLiteral("Export"));
    auto* text = new QLabel(QStringLiteral("Bezig met exporteren naar ODS/Excel"), &window);
    auto* bar = new QProgressBar(&window);
    auto* cancel = new QPushButton(QStringLiteral("Annuleren"), &window);
    cancel->setObjectName(QStringLiteral("PBcancel"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(text);
    layout->addWidget(bar);
    layout->addWidget(cancel);

    // The thread borrows request and context by reference, so both must stay alive until the join
    // below.
    std::thread worker([&request, &context] { context.finishWith(runTableExport(request, context)); });
    // Cancelling only asks: the window stays open until the timer sees the job finished.
    QObject::connect(cancel, &QPushButton::clicked, &window, [&context, cancel] {
        context.requestCancel();
        cancel->setEnabled(false);
    });
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, &window, [&] {
        // A total of 0 makes Qt show a busy bar. The counts are compared as 64-bit values and
        // capped at 1 << 30 = 1073741824, so the cast to int cannot overflow.
        const auto total = context.total.load();
        bar->setMaximum(static_cast<int>(std::min<std::int64_t>(total, 1 << 30)));
        bar->setValue(static_cast<int>(std::min<std::int64_t>(context.current.load(), 1 << 30)));
        if (context.finished())
            window.accept();
    });
    timer.start();
    window.exec();
    // A window closed by its title bar still waits for the worker.
    context.requestCancel();
    worker.join();

    if (context.outcome() == JobOutcome::Failed) {
        const Error reason = context.reason();
        QMessageBox::warning(parent, QStringLiteral("Export"),
            QString::fromStdString(reason.message + (reason.file.empty() ? std::string() : "\n" + reason.file)));
    }
    return context.outcome() == JobOutcome::Done;
}

} // namespace tallyrin::views
