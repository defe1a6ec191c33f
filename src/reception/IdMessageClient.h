#pragma once
// The client that reads messages from the connection into the message model.

#include "platform/IdTCPConnection.h"

namespace varnok {

class TIdMessageClient : public TIdTCPClient {
  public:
    TIdMessageClient();
    ~TIdMessageClient() override;
};

} // namespace varnok
