#pragma once
// The OpenAPI 3.1 description of the server classes, generated from their method tables: every
// class and method of the registry (withdrawn ones left out), the addresses and verbs they
// answer, their inputs in order with their kinds, the body forms, the answers (the result
// envelope, the bare JSON arrays of the apps' methods, the errors), Basic authentication and the
// Pragma session, and the roles a method needs.
//
// Addresses: each method has its URL form, /{prefix}{Class}/{Method}/{p1}/.../{pn}/, answered to
// GET, POST, PUT and DELETE alike; and, when it has inputs, its body form for POST and PUT: the
// leading text and number inputs in the URL (none when every input is one of those), the others
// in the body, as the bare value when one remains or as {"_parameters":[...]}.
#include <boost/json/object.hpp>
#include <string>

#include "http/http_settings.h"
#include "http/server_class.h"

namespace velmora::http {

// `version` is the document's info.version (the service's version).
boost::json::object OpenApiDocument(const ServerClassRegistry& classes,
                                    const HttpSettings& settings, const std::string& version);

// The document as JSON text, members in a fixed order (equal tables give equal texts).
std::string OpenApiText(const ServerClassRegistry& classes, const HttpSettings& settings,
                        const std::string& version);

// The URL prefix of the method addresses: "/" mount ds_context rest_context.
std::string MethodAddressPrefix(const HttpSettings& settings);

}  // namespace velmora::http
