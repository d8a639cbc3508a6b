// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/indexed_lines.h"

#include <cstring>
#include <string_view>

#include "engine/recorded/line_cutter.h"
#include "engine/recorded/line_parser.h"

namespace voltrix {

LineReadStart readStartOf(const RecordedIndex& index, std::size_t line) {
    const std::size_t block = index.blockOf(line);
    // The block keeps the x axis state and file line count as they were at its start, so reading
    // can begin there rather than at the file's start.
    return {index.blocks()[block], index.firstLineOf(block)};
}

bool readIndexedLines(const ByteReader& read, const RecordedLayout& layout,
                      const LineReadStart& start, std::size_t first, std::size_t last,
                      RecordedData& into, std::string& error) {
    // `into` is cleared even on the early return, so an empty range, or one before the block's
    // first line, yields no lines.
    into = RecordedData(layout);
    if (last <= first || first < start.line) {
        return true;
    }
    XAxis axis = start.block.axis;
    std::uint64_t fileLine = start.block.fileLine;
    std::size_t line = start.line;  // the number of the next parsed line
    RecordedBatch batch;
    ParsedLine parsed;
    // Counted as the first read counts them, too long ones too.
    const auto take = [&](std::string_view text, bool tooLong) {
        // Every line counts here, even ones that fail or are too long, so fileLine matches the
        // numbering axis.next saw on the first read.
        ++fileLine;
        if (tooLong || !parseMeasurementLine(text, layout, parsed)) {
            // Returning true keeps reading; a line that does not parse takes no line number.
            return true;
        }
        // The axis advances for lines before `first` as well, so the x values of kept lines match
        // the first read.
        const double x = axis.next(parsed, fileLine);
        if (line >= first) {
            batch.add(x, parsed, layout);
        }
        ++line;
        // Stops the read once line last-1 is taken.
        return line < last;
    };
    int errorCode = 0;
    if (!readLinesAt(read, start.block.offset, take, errorCode)) {
        error = std::strerror(errorCode);
        return false;
    }
    into.append(batch);
    return true;
}

}  // namespace voltrix
