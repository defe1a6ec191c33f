#include "reception/IdMessageClient.h"

namespace varnok {

TIdMessageClient::TIdMessageClient() = default;
TIdMessageClient::~TIdMessageClient() = default;

} // namespace varnok
