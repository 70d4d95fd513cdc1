/*
 * Builds an OpenAPI 3.1 description of the registered server classes as a JSON tree and serializes
 * it. For each method it writes a path with every input as a URL segment and, when there are
 * inputs, a second path where the trailing ones travel in the body. Small helpers make the
 * fragments (parameters, body schemas, security, operations), and the class loop joins them under
 * paths and tags. Answers, error schemas and security schemes are written once under components
 * and referred to by name, so those names must agree on both sides. Nothing is kept between calls.
 */
#include "http/openapi.h"

#include <boost/json.hpp>
#include <cstdint>
#include <limits>
#include <set>

namespace velmora::http {

namespace json = boost::json;

namespace {

// These names are part of the published document: they appear in descriptions and as
// x-velmora-kind. The return after the switch is reached only by a value that is none of the
// listed kinds.
const char* KindName(ParamKind kind) {
  switch (kind) {
    case ParamKind::Text:
      return "Text";
    case ParamKind::Json:
      return "Json";
    case ParamKind::Object:
      return "Object";
    case ParamKind::Array:
      return "Array";
    case ParamKind::Integer:
      return "Integer";
  }
  return "Text";
}

// The texts end without a full stop because PathParameter puts them inside a sentence and adds its
// own; BodySchema uses them as they are.
const char* KindMeaning(ParamKind kind) {
  switch (kind) {
    case ParamKind::Text:
      return "text: a URL segment as decoded; in the body a string as is, any other value as its "
             "JSON text";
    case ParamKind::Json:
      return "any JSON value (a URL segment is parsed as JSON)";
    case ParamKind::Object:
      return "a JSON object, or a string holding the JSON text of one";
    case ParamKind::Array:
      return "a JSON array, or a string holding the JSON text of one";
    case ParamKind::Integer:
      return "a whole number that fits 32 bits: an optional sign and digits, or in the body a "
             "JSON integer (blank, fractions and other text are refused with 400)";
  }
  return "";
}

// Takes "7", "+7" and "-12" but not "", "1.5" or " 7". The 32-bit range is not in the pattern; for
// strings only the description of the kind states it.
constexpr const char* kIntegerPattern = "^[+-]?[0-9]+$";

// The inputs that may stay in the URL when the others come in the body.
bool Scalar(ParamKind kind) { return kind == ParamKind::Text || kind == ParamKind::Integer; }

// The schema can only say that the value is a string; that its content must parse as an object or
// array is told in the description.
json::object JsonTextString(const char* what) {
  return {{"type", "string"}, {"description", std::string("the JSON text of ") + what}};
}

// The schema of an input given in the body.
json::object BodySchema(ParamKind kind) {
  json::object s;
  switch (kind) {
    case ParamKind::Text:
      // With no type in the schema every JSON value is valid, which fits Text in a body: a value
      // that is not a string is taken as its JSON text.
      break;  // any value
    case ParamKind::Json:
      break;
    case ParamKind::Object:
      s["anyOf"] = json::array{json::object{{"type", "object"}}, JsonTextString("an object")};
      break;
    case ParamKind::Array:
      s["anyOf"] = json::array{json::object{{"type", "array"}}, JsonTextString("an array")};
      break;
    case ParamKind::Integer:
      // The bounds, -2147483648 to 2147483647, apply to the JSON number; the string form is
      // checked by the pattern alone.
      s["anyOf"] = json::array{json::object{{"type", "integer"},
                                            {"minimum", std::numeric_limits<int32_t>::min()},
                                            {"maximum", std::numeric_limits<int32_t>::max()}},
                               json::object{{"type", "string"}, {"pattern", kIntegerPattern}}};
      break;
  }
  s["description"] = KindMeaning(kind);
  s["x-velmora-kind"] = KindName(kind);
  return s;
}

// Takes a zero-based index but names inputs from one, so index 0 is "p1". The name must equal the
// "{p1}" that PathOf puts in the path, because OpenAPI pairs the two by name; it also demands
// required to be true for a path parameter.
json::object PathParameter(size_t index, ParamKind kind) {
  json::object p{{"name", "p" + std::to_string(index + 1)},
                 {"in", "path"},
                 {"required", true},
                 {"description", "Input " + std::to_string(index + 1) + " (" + KindName(kind) +
                                     "): " + KindMeaning(kind) + "."}};
  switch (kind) {
    case ParamKind::Text:
      // Unlike in the body, Text is a plain string here, since a URL segment has no other type.
      p["schema"] = json::object{{"type", "string"}};
      break;
    case ParamKind::Integer:
      p["schema"] = json::object{{"type", "string"}, {"pattern", kIntegerPattern}};
      break;
    case ParamKind::Json:
    case ParamKind::Object:
    case ParamKind::Array:
      // These segments hold JSON text, so the parameter is described by content with a media type.
      // OpenAPI allows either schema or content on a parameter, not both, which is why each case
      // sets just one.
      p["content"] = json::object{{"application/json", json::object{{"schema", BodySchema(kind)}}}};
      break;
  }
  p["x-velmora-kind"] = KindName(kind);
  return p;
}

// Nothing checks the target: a name that Components does not define gives a document with a
// dangling reference.
json::object Ref(const std::string& where) { return {{"$ref", where}}; }

// Basic credentials or the Pragma session, either one; with roles, one of them.
json::array Security(const std::vector<std::string>& roles) {
  // Entries of a security list are alternatives, while names within one role array are all
  // required together.
  json::array out;
  if (roles.empty()) {
    out.push_back(json::object{{"basicAuth", json::array{}}});
    out.push_back(json::object{{"dsSession", json::array{}}});
    return out;
  }
  // Each role gets its own entry for that reason: roles A and B give basicAuth [A], basicAuth [B],
  // dsSession [A] and dsSession [B], so one role by either scheme is enough.
  for (const auto& role : roles) out.push_back(json::object{{"basicAuth", json::array{role}}});
  for (const auto& role : roles) out.push_back(json::object{{"dsSession", json::array{role}}});
  return out;
}

// Both forms and all verbs of a method share this set; only the 200 entry depends on how the
// method answers.
json::object Responses(AnswerForm answer) {
  json::object r;
  r["200"] = Ref(answer == AnswerForm::BareArray ? "#/components/responses/BareArray"
                                                 : "#/components/responses/Result");
  r["400"] = Ref("#/components/responses/BadInput");
  r["401"] = Ref("#/components/responses/Unauthorized");
  r["403"] = Ref("#/components/responses/Forbidden");
  r["404"] = Ref("#/components/responses/NotFound");
  r["500"] = Ref("#/components/responses/Failure");
  r["503"] = Ref("#/components/responses/Busy");
  return r;
}

std::string RolesText(const std::vector<std::string>& roles) {
  std::string out;
  for (const auto& role : roles) {
    if (!out.empty()) out += ", ";
    out += role;
  }
  return out;
}

// Makes the part that the URL form and the body form have in common; the caller adds responses
// and, for the body form, requestBody. Parameters go on the path item instead, as they are the
// same for each verb.
json::object Operation(const std::string& cls, const ServerMethod& m, const char* verb,
                       const char* form) {
  std::string description = "Inputs in order:";
  if (m.params.empty()) description = "No inputs.";
  // A Text and an Integer input give "Inputs in order: p1 Text, p2 Integer."; the last input takes
  // the full stop in place of the comma.
  for (size_t i = 0; i < m.params.size(); ++i)
    description += std::string(" p") + std::to_string(i + 1) + " " + KindName(m.params[i]) +
                   (i + 1 < m.params.size() ? "," : ".");
  description += m.traits.answer == AnswerForm::BareArray
                     ? " Answers the JSON array itself, without the result envelope."
                     : " Answers {\"result\":[value]}.";
  if (!m.traits.roles.empty())
    description += " Needs one of the roles: " + RolesText(m.traits.roles) + ".";
  json::object op{{"tags", json::array{json::value(cls)}},
                  {"operationId", cls + "." + m.name + "." + form + "." + verb},
                  {"summary", cls + "." + m.name},
                  {"description", description},
                  {"security", Security(m.traits.roles)}};
  // Left out when the method names no roles, so a reader of the document can take its absence as
  // open to any account.
  if (!m.traits.roles.empty()) {
    json::array roles;
    for (const auto& role : m.traits.roles) roles.emplace_back(role);
    op["x-velmora-roles"] = std::move(roles);
  }
  op["x-velmora-answer"] = m.traits.answer == AnswerForm::BareArray ? "bare-array" : "envelope";
  return op;
}

// inUrl is the number of leading inputs that stay in the path. It must be less than the number of
// inputs, or remaining would be zero or wrap around; the caller makes sure of it.
json::object BodyForm(const ServerMethod& m, size_t inUrl) {
  json::array items;
  for (size_t i = inUrl; i < m.params.size(); ++i) items.push_back(BodySchema(m.params[i]));
  const size_t remaining = m.params.size() - inUrl;
  // prefixItems gives each position its own schema but by itself accepts shorter and longer
  // arrays, so minItems and maxItems fix the length. With three inputs and inUrl 1, the array
  // holds p2 and p3 and both limits are 2.
  json::object listed{
      {"type", "object"},
      {"required", json::array{"_parameters"}},
      {"properties", json::object{{"_parameters", json::object{{"type", "array"},
                                                               {"prefixItems", items},
                                                               {"minItems", remaining},
                                                               {"maxItems", remaining}}}}},
      {"additionalProperties", false}};
  json::object schema;
  if (remaining == 1) {
    // A single input may also come bare. items was copied into listed, not moved, so its front is
    // still there to use.
    schema["anyOf"] = json::array{items.front(), std::move(listed)};
  } else {
    schema = std::move(listed);
  }
  std::string description = "Inputs ";
  // Numbers continue from the path: with inUrl 1 and three inputs the text starts "Inputs p2, p3",
  // matching the names used in the operation's description.
  for (size_t i = inUrl; i < m.params.size(); ++i)
    description += (i > inUrl ? ", p" : "p") + std::to_string(i + 1);
  description += remaining == 1 ? ": the bare JSON value, or {\"_parameters\":[value]}."
                                : ": {\"_parameters\":[...]}, one element per input in order.";
  description +=
      " The Content-Type is not looked at (clients send text/plain); the body is "
      "parsed as UTF-8 JSON.";
  return {{"required", true},
          {"description", description},
          {"content", json::object{{"application/json", json::object{{"schema", schema}}}}}};
}

std::string PathOf(const std::string& prefix, const std::string& cls, const ServerMethod& m,
                   size_t segments) {
  // Every part ends with a slash, the last one too: two segments give prefix + "C/M/{p1}/{p2}/",
  // none gives prefix + "C/M/".
  std::string path = prefix + cls + "/" + m.name + "/";
  for (size_t i = 0; i < segments; ++i) path += "{p" + std::to_string(i + 1) + "}/";
  return path;
}

// segments must not exceed the number of inputs, as the index is not checked, and must be the
// count given to PathOf for the same path, so that each placeholder has its parameter.
json::array PathParameters(const ServerMethod& m, size_t segments) {
  json::array out;
  for (size_t i = 0; i < segments; ++i) out.push_back(PathParameter(i, m.params[i]));
  return out;
}

json::object ErrorResponse(const char* description) {
  return {{"description", description},
          {"content", json::object{{"application/json",
                                    json::object{{"schema", Ref("#/components/schemas/Error")}}}}}};
}

// The keys below are the targets of the Ref calls in this code, and the security scheme names are
// those Security writes. Renaming one means changing both places.
json::object Components() {
  json::object pragma{
      {"description",
       "dssession=<id>,dssessionexpires=<ms left>: the session of the call (absent when the "
       "call ended it). Send Pragma: dssession=<id> with the next requests."},
      {"schema", json::object{{"type", "string"}}}};
  json::object schemas{
      {"ResultEnvelope",
       json::object{
           {"type", "object"},
           {"required", json::array{"result"}},
           {"properties",
            json::object{{"result", json::object{{"type", "array"},
                                                 {"minItems", 1},
                                                 {"maxItems", 1},
                                                 {"description", "the method's value"}}}}}}},
      {"BareArray",
       json::object{{"type", "array"},
                    {"description", "the rows as the method wrote them, with no envelope"}}},
      {"Error",
       json::object{{"type", "object"},
                    {"required", json::array{"error"}},
                    {"properties", json::object{{"error", json::object{{"type", "string"}}}}}}},
      {"SessionExpired",
       json::object{
           {"type", "object"},
           {"required", json::array{"SessionExpired"}},
           {"properties", json::object{{"SessionExpired", json::object{{"type", "string"}}}}}}}};
  json::object headers{{"Pragma", pragma}};
  json::object responses{
      {"Result",
       json::object{
           {"description", "the method's value in the result envelope"},
           {"headers", json::object{{"Pragma", Ref("#/components/headers/Pragma")}}},
           {"content",
            json::object{{"application/json",
                          json::object{{"schema", Ref("#/components/schemas/ResultEnvelope")}}}}}}},
      {"BareArray",
       json::object{
           {"description",
            "the JSON array the method wrote (a null result in the envelope when the "
            "operation had no array to give)"},
           {"headers", json::object{{"Pragma", Ref("#/components/headers/Pragma")}}},
           {"content",
            json::object{
                {"application/json",
                 json::object{
                     {"schema",
                      json::object{
                          {"anyOf",
                           json::array{Ref("#/components/schemas/BareArray"),
                                       Ref("#/components/schemas/ResultEnvelope")}}}}}}}}}},
      {"BadInput", ErrorResponse("an input that is not of its kind (not JSON where JSON is "
                                 "expected, not a whole number)")},
      {"Unauthorized",
       json::object{{"description", "credentials that match no account"},
                    {"headers",
                     json::object{{"WWW-Authenticate",
                                   json::object{{"description", "Basic realm=\"REST\""},
                                                {"schema", json::object{{"type", "string"}}}}}}}}},
      {"Forbidden",
       json::object{
           {"description",
            "a Pragma session that is no longer alive, sent without credentials "
            "({\"SessionExpired\":...}), or a method the account's roles do not reach"},
           {"content",
            json::object{
                {"application/json",
                 json::object{
                     {"schema",
                      json::object{
                          {"anyOf", json::array{Ref("#/components/schemas/SessionExpired"),
                                                Ref("#/components/schemas/Error")}}}}}}}}}},
      {"NotFound", ErrorResponse("no such class or method (also a withdrawn class, and every "
                                 "method while the server is paused)")},
      {"Failure", ErrorResponse("the method failed; the message says why")},
      {"Busy", json::object{{"description",
                             "the server is at a limit (workers, connections, body "
                             "budget); try again later"}}}};
  json::object security{
      {"basicAuth",
       json::object{{"type", "http"},
                    {"scheme", "basic"},
                    {"description",
                     "An account of the installation's role list; opens a session. Empty user "
                     "and password (Basic Og==) are accepted where the installation allows it."}}},
      {"dsSession",
       json::object{{"type", "apiKey"},
                    {"in", "header"},
                    {"name", "Pragma"},
                    {"description",
                     "dssession=<id> of a live session, as the last answer's Pragma header "
                     "gave it; no credentials needed then."}}}};
  return {{"schemas", schemas},
          {"responses", responses},
          {"headers", headers},
          {"securitySchemes", security}};
}

}  // namespace

// Only the leading slash is added here. The settings must bring the slashes between their parts
// and the one at the end, because PathOf appends the class name directly.
std::string MethodAddressPrefix(const HttpSettings& settings) {
  return "/" + settings.mount + settings.ds_context + settings.rest_context;
}

json::object OpenApiDocument(const ServerClassRegistry& classes, const HttpSettings& settings,
                             const std::string& version) {
  const std::string prefix = MethodAddressPrefix(settings);
  json::object paths;
  json::array tags;
  for (const std::string& name : classes.Names()) {
    const ServerClass* cls = classes.Find(name);
    if (!cls) continue;  // withdrawn
    // A set, so a role named by several methods is listed once in the tag, in sorted order.
    std::set<std::string> classRoles;
    size_t gated = 0;
    for (const ServerMethod& m : cls->Methods()) {
      // Counts methods, not roles: one method with roles A and B adds one here and two names to
      // classRoles.
      if (!m.traits.roles.empty()) ++gated;
      classRoles.insert(m.traits.roles.begin(), m.traits.roles.end());

      const size_t n = m.params.size();
      json::object urlForm;
      if (n > 0) urlForm["parameters"] = PathParameters(m, n);
      for (const char* verb : {"get", "post", "put", "delete"}) {
        urlForm[verb] = Operation(cls->Name(), m, verb, "url");
        // Indexing gives a json::value, so as_object is needed to reach the operation just stored
        // and add to it.
        urlForm[verb].as_object()["responses"] = Responses(m.traits.answer);
      }
      paths[PathOf(prefix, cls->Name(), m, n)] = std::move(urlForm);

      if (n == 0) continue;
      // Counting stops at the first input that is not scalar, and all after it go in the body.
      // Text, Integer, Json gives 2, so only p3 is in the body; Json, Text gives 0, so p2 goes
      // there too although it is scalar.
      size_t inUrl = 0;
      while (inUrl < n && Scalar(m.params[inUrl])) ++inUrl;
      // Left at n, the body would be empty and the path would equal that of the URL form, whose
      // entry in paths the assignment below would then replace.
      if (inUrl == n) inUrl = 0;  // every input is text or a number: all of them in the body
      json::object bodyForm;
      if (inUrl > 0) bodyForm["parameters"] = PathParameters(m, inUrl);
      // Only these two verbs are described with a body; GET and DELETE are found under the URL
      // form alone.
      for (const char* verb : {"post", "put"}) {
        json::object op = Operation(cls->Name(), m, verb, "body");
        op["requestBody"] = BodyForm(m, inUrl);
        op["responses"] = Responses(m.traits.answer);
        bodyForm[verb] = std::move(op);
      }
      paths[PathOf(prefix, cls->Name(), m, inUrl)] = std::move(bodyForm);
    }
    std::string description =
        "Any account of the installation's role list may call the methods of " + cls->Name() + ".";
    json::array roles;
    for (const auto& role : classRoles) roles.emplace_back(role);
    // For example "2 of its 5 methods need one of the roles named on each (A, B)."; with no gated
    // method the first sentence stands alone.
    if (gated > 0)
      description += " " + std::to_string(gated) + " of its " +
                     std::to_string(cls->Methods().size()) +
                     " methods need one of the roles named on each (" +
                     RolesText({classRoles.begin(), classRoles.end()}) + ").";
    tags.push_back(json::object{{"name", cls->Name()},
                                {"description", description},
                                {"x-velmora-roles", std::move(roles)}});
  }
  // Not a method of a registered class, so it is added by hand: one segment after the prefix, GET
  // only, and the session as the sole way to authenticate, since the session is what it ends.
  paths[prefix + "CloseSession/"] = json::object{
      {"get", json::object{
                  {"operationId", "CloseSession"},
                  {"summary", "Ends the session named in the Pragma header"},
                  {"security", json::array{json::object{{"dsSession", json::array{}}}}},
                  {"responses", json::object{{"200", Ref("#/components/responses/Result")},
                                             {"403", Ref("#/components/responses/Forbidden")}}}}}};

  return {
      {"openapi", "3.1.0"},
      {"info", json::object{{"title", "Velmora01"},
                            {"version", version},
                            {"description",
                             "The server classes of this installation, generated from their method "
                             "tables. Every method answers GET, POST, PUT and DELETE at its URL "
                             "form; POST and PUT may carry the trailing inputs in the body. Class "
                             "and method names match in any letter case. Every answer carries "
                             "access-control-allow-origin: *."}}},
      {"tags", std::move(tags)},
      {"paths", std::move(paths)},
      {"components", Components()}};
}

std::string OpenApiText(const ServerClassRegistry& classes, const HttpSettings& settings,
                        const std::string& version) {
  // serialize writes the whole document on one line without a line break, so one is added to end
  // the text.
  return json::serialize(OpenApiDocument(classes, settings, version)) + "\n";
}

}  // namespace velmora::http
