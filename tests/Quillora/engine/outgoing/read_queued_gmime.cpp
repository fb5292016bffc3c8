// Reads a queued message file with GMime, a second independent reader beside Python's
// email package (read_queued.py).
//
// Prints "Subject: " with the decoded subject, "From: " and "Recipients: " with the
// addresses of From and of To, CC and BCC as GMime parses them (comma-separated),
// "Message-Id: " with the identifier GMime reads from Message-ID (without brackets),
// "In-Reply-To: " and "References: " with the identifiers it reads from those fields
// (without brackets, blank-separated), "Auto-Submitted: " with that field's value,
// "Headers: " with the names of the root header fields in order, and "Warnings: " with
// the codes of the problems the parser reported. Exit status 1 when the file does not
// parse as a message.
#include <gmime/gmime.h>

#include <cstdio>
#include <string>

namespace {

void OnWarning(gint64, GMimeParserWarning code, const gchar*, gpointer warnings) {
  std::string& text = *static_cast<std::string*>(warnings);
  text += (text.empty() ? "" : ",") + std::to_string(static_cast<int>(code));
}

void AppendAddresses(InternetAddressList* list, std::string& text) {
  if (list == nullptr) return;
  for (int i = 0; i < internet_address_list_length(list); ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      AppendAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), text);
    } else {
      text += (text.empty() ? "" : ",") + std::string(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    }
  }
}

std::string Identifiers(GMimeParserOptions* options, const char* value) {
  std::string text;
  if (value == nullptr) return text;
  GMimeReferences* references = g_mime_references_parse(options, value);
  if (references == nullptr) return text;
  for (int i = 0; i < g_mime_references_length(references); ++i)
    text += (i == 0 ? "" : " ") + std::string(g_mime_references_get_message_id(references, i));
  g_mime_references_free(references);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_mime_init();
  GMimeStream* stream = g_mime_stream_file_open(argv[1], "rb", nullptr);
  if (stream == nullptr) return 1;
  std::string warnings;
  GMimeParserOptions* options = g_mime_parser_options_new();
  g_mime_parser_options_set_warning_callback(options, OnWarning, &warnings);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, options);
  g_object_unref(parser);
  g_object_unref(stream);
  if (message == nullptr) return 1;

  const char* subject = g_mime_message_get_subject(message);
  std::printf("Subject: %s\n", subject != nullptr ? subject : "");
  std::string from;
  AppendAddresses(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_FROM), from);
  std::printf("From: %s\n", from.c_str());
  std::string recipients;
  for (GMimeAddressType type : {GMIME_ADDRESS_TYPE_TO, GMIME_ADDRESS_TYPE_CC, GMIME_ADDRESS_TYPE_BCC})
    AppendAddresses(g_mime_message_get_addresses(message, type), recipients);
  std::printf("Recipients: %s\n", recipients.c_str());
  const char* messageId = g_mime_message_get_message_id(message);
  std::printf("Message-Id: %s\n", messageId != nullptr ? messageId : "");
  GMimeObject* root = GMIME_OBJECT(message);
  std::printf("In-Reply-To: %s\n", Identifiers(options, g_mime_object_get_header(root, "In-Reply-To")).c_str());
  std::printf("References: %s\n", Identifiers(options, g_mime_object_get_header(root, "References")).c_str());
  const char* autoSubmitted = g_mime_object_get_header(root, "Auto-Submitted");
  std::printf("Auto-Submitted: %s\n", autoSubmitted != nullptr ? autoSubmitted : "");
  std::string names;
  GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
  for (int i = 0; i < g_mime_header_list_get_count(headers); ++i)
    names += (i == 0 ? "" : ",") + std::string(g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i)));
  std::printf("Headers: %s\n", names.c_str());
  std::printf("Warnings: %s\n", warnings.c_str());

  g_object_unref(message);
  g_mime_parser_options_free(options);
  g_mime_shutdown();
  return 0;
}
