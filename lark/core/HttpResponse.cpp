/*
 * The response holds its request by one retain, taken at construction and dropped at destruction.
 */
#include "core/HttpResponse.h"

#include "core/HttpRequest.h"

namespace lark::network {

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {
    safeRetain(_request);
}

HttpResponse::~HttpResponse() {
    safeRelease(_request);
}

} // namespace lark::network
