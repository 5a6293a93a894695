#pragma once

class QDialog;

namespace tallyrin {

// For a dialog whose design gives it neither a default nor a cancel button:
// no push button of the dialog takes Return (Qt otherwise makes them default
// buttons), and Escape leaves the dialog open. The close box still closes it.
// Call it once all buttons exist.
void withoutDefaultOrCancelButton(QDialog& dialog);

} // namespace tallyrin
