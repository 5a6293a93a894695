#pragma once

// Feeding one XML auditfile to its parser: the file is read in chunks, each
// chunk is cleaned (xml_byte_cleaning.h) and parsed, and the reader is told
// where the input ends, so a file cut off before its root is closed is a parse
// error like any other. A parse error is returned with everything its report
// block shows; the job renders that block when it ends. With read-ahead the
// XML reader runs on a thread of its own and the parser's steps on the
// caller's, fed the reader's events in order (platform/sax_events.h).

#include "core/string_helpers.h"
#include "import/xml_import_run.h"
#include "import/xml_parser_frame.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

// Called after every chunk; an error stops the feeding and is returned.
using FeedCheck = std::function<Status()>;

// Feeds `file` to `parser` in chunks of run.options().chunkSize bytes. Returns
// the parse error (kind Parse, with file, line, column, byte index, expat's
// error number as its code, expat's message and the excerpt of the chunk
// around it), the failure of a parser step, an I/O error, or what `check`
// returned. A declared encoding it does not know gets a block in run.errorRows.
Status feedXmlFile(const std::filesystem::path& file, XmlParserFrame& parser, ImportRun& run, const FeedCheck& check);

// The piece of the cleaned chunk around a parse error: 60 bytes from 30 before
// the error, or 30 bytes from the error when it lies within the first 30; never
// outside the chunk. `errorOffset` is the error's offset within the chunk.
std::string_view errorExcerpt(std::string_view chunk, std::int64_t errorOffset);

using tallyrin::encodeBase64;

} // namespace tallyrin::import
