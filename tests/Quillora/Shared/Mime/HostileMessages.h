// Hostile message texts shared by the adversarial-input tests and bench_mime, in the
// library's own form (line feeds alone).
#pragma once

#include <cstddef>
#include <string>

// A mixed root of `outer` nested mixed parts of `inner` attachments each: flattening
// them all into the root would pile outer x inner parts into one list.
inline std::string NestedAttachmentLists(size_t outer, size_t inner)
{
    std::string text = "Content-Type: multipart/mixed; boundary=o\n\n";
    for (size_t i = 0; i < outer; ++i) {
        text += "--o\nContent-Type: multipart/mixed; boundary=i\n\n";
        for (size_t j = 0; j < inner; ++j)
            text += "--i\nContent-Disposition: attachment\n\nfile\n";
        text += "--i--\n";
    }
    text += "--o--\n";
    return text;
}
