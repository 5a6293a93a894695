/*
 * Turns an output type code into the texts of the save dialog by a lookup in the table of output
 * formats.
 */
#include "app/save_flow.h"

#include "core/output_formats.h"

namespace tallyrin::app {

std::optional<OutputChoice> outputChoice(std::string_view code, bool ods)
{
    const OutputFormat* format = findOutputFormat(code);
    if (!format || format->button.empty())
        return std::nullopt;
    // A format without an OpenDocument variant keeps its normal dialog even when ods is on.
    const SaveDialogTexts& texts = ods && !format->odsDialog.extension.empty() ? format->odsDialog : format->dialog;
    return OutputChoice { std::string(format->code), std::string(texts.fileTypeName), std::string(texts.extension),
        std::string(texts.namePart) };
}

std::string dialogFilter(const OutputChoice& choice)
{
    return choice.fileTypeName + " (*." + choice.extension + ")";
}

} // namespace tallyrin::app
