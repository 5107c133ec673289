/*
 * Chooses the concrete receiver once, at construction, from the IMAP flag; the connection test is
 * then passed on to it through the common interface.
 */
#include "modules/mail/protocols/mail_receiver.h"

#include "modules/mail/protocols/imap_client.h"
#include "modules/mail/protocols/pop3_client.h"

CMailReceiverHolder::CMailReceiverHolder(bool imap) {
  if (imap) {
    receiver_ = std::make_unique<CImapClient>();
  } else {
    receiver_ = std::make_unique<CPop3Client>();
  }
}

CMailReceiverHolder::~CMailReceiverHolder() = default;

int32_t CMailReceiverHolder::TestConnection(const std::string& host, int port) {
  return receiver_->TestConnection(host, port);
}
