#pragma once
// The request line as clients of the field-app family send it. Clients that build URLs by
// concatenation put raw spaces and raw UTF-8 bytes into the target
// ("GET /datasnap/rest/TTirsa/func_GetProdutos/M/*/descricao like 'CAFE%' HTTP/1.1"), and
// proxies or HTTP/1.1 clients may send the absolute form ("GET http://host:8080/... HTTP/1.1").
// The transport's parser takes neither, so the line is rewritten before it is parsed.
#include <string>
#include <string_view>

namespace velmora::http {
// `line` is one request line without its CRLF. When it needs rewriting, `out` gets the line to
// parse instead and the result is true; false leaves the line as it is (nothing to change, or
// not a line this can mend: the parser then judges it).
//
// The target is everything between the method's space and the last " HTTP/x.y", which must end
// the line. In it, a raw space and every byte of 0x80 and above are percent-encoded, so they
// read as the characters they are (UTF-8) once the path is decoded; in a target that had such
// raw bytes, which its client plainly did not encode, a '%' that does not start an escape
// stands for itself and is encoded too. An absolute target loses its scheme and authority
// ("http://h:1/a?b" -> "/a?b"). Nothing else is changed: other bytes the parser refuses
// (control characters, for one) stay and are refused.
bool NormalizeRequestLine(std::string_view line, std::string& out);

}  // namespace velmora::http
