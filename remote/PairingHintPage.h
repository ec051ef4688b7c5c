#pragma once

#include <QByteArray>

namespace PairingHintPage {

// What "/" shows without a valid pairing key: scan the QR code on the
// computer. With no key presented, a key the page kept from an earlier visit
// is tried once; with a stale key (renewed on the computer) the kept key is
// forgotten and the page says the link no longer works.
QByteArray html(bool staleKey);

} // namespace PairingHintPage
