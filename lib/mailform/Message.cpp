/*
 * Supplies the message editor's starting text, whose starred placeholders FillPlaceholders later
 * replaces with the form's values.
 */
#include "MailForm.h"

namespace mailform {

std::string DefaultMessage() {
  return "Hello *name*,\r\n"
         "\r\n"
         "Thank you for your interest in *product*, download it from here\r\n"
         "*url*. If you have any problems just reply to this email.\r\n"
         "\r\n"
         "Have a great day,\r\n"
         "*yourname*\r\n"
         "*youremail*";
}

}  // namespace mailform
