#pragma once

namespace lark {

/// Decodes base64 text (the standard alphabet) into a new buffer from malloc,
/// stored in *out, that the caller frees; returns the number of bytes made.
///
/// Bytes outside the alphabet are skipped; the padding may be left out
/// (RFC 4648: two or three digits of a last group give one or two bytes, with
/// or without "="). The first "=" ends the data. A lone digit in the last
/// group, and a digit after the "=", are errors: the reason is printed on
/// standard error and "Base64Utils: error decoding" on standard output, *out
/// becomes null and the result is 0.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

} // namespace lark
