/*
 * Defines the values shared by the whole run; all start empty or zero except the help file name.
 */
#include "app/SharedValues.h"

namespace varnok {

std::string ProgramDir;
std::string MailDir;
std::string IniDir;
int32_t MessageCount = 0;
std::string HelpFile = "./VARNOK.HLP";
std::string BodyTransferEncoding;

} // namespace varnok
