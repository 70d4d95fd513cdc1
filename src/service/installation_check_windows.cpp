#include "service/installation_check.h"

namespace velmora::service {

// The application folder's permissions protect the files (service/private_file.h).
std::string DonoDiferente(const std::string&) { return {}; }

// Not looked up on Windows: the line then says the port is taken, without by whom.
DonoPorta DonoPortaTcp(int) { return {}; }

}  // namespace velmora::service
