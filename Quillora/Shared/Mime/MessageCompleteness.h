// Whether a message the user wrote can be sent as it is: its From and its Subject, blanks
// aside, are both filled in. The windows that hold a message check it before they keep it.
#pragma once

class CMimeMessage;

bool IsMessageComplete(const CMimeMessage& message);
