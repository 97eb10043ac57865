/*
 * Copies the request body and keeps one reference on the callback target, dropped on replacement
 * or destruction.
 */
#include "core/HttpRequest.h"

namespace lark::network {

HttpRequest::~HttpRequest() {
    safeRelease(_target);
}

void HttpRequest::setRequestData(const char* buffer, size_t length) {
    if (buffer && length > 0) {
        _requestData.assign(buffer, buffer + length);
    } else {
        _requestData.clear();
    }
}

void HttpRequest::setResponseCallback(Ref* target, Selector selector) {
    // Retained before the old one is released, so passing the target already held doesn't drop its
    // last reference midway.
    safeRetain(target);
    safeRelease(_target);
    _target = target;
    _selector = selector;
}

} // namespace lark::network
