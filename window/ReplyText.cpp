/*
 * Shows a reply code by its protocol name, else in decimal.
 */
#include "window/ReplyText.h"

#include "link/Protocol.h"

QString replyText(CodeReponse re)
{
    const char* name = Protocol::replyName(re);
    return name ? QString::fromLatin1(name) : QString::number(re);
}
