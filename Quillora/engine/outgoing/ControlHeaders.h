// The program's own control headers ("X-Vek-..." and "X-Qo-...") steer the preparation and
// the send daemon: recipient and sender overrides, signing, attachments re-read from local
// files. They are obeyed only on messages the program made. A received message can carry
// any of them, so before a received message (or a copy of it) is prepared for sending,
// every one of them is taken off; "X-QO-Loop" stays (the loop test reads it) and so do the
// two lines the receive pass writes in front of every stored message.
#pragma once

class CMessage;

// Removes the control headers of the root and of every part.
void RemoveOutsideControlHeaders(CMessage& received);
