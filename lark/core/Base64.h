#pragma once

namespace lark {

/// Decodes base64 text (the standard alphabet) into a new buffer from malloc,
/// stored in *out, that the caller frees; returns the number of bytes made.
///
/// Bytes outside the alphabet are skipped; the first "=" ends the input.
/// Digits left over at the end of the input without "=" are dropped. A single
/// digit before "=" is an error: both messages are printed, *out becomes null
/// and the result is 0.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

} // namespace lark
