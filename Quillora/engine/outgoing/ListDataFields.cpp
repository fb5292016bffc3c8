// Data fields from records; see ListDataFields.h.
#include "Quillora/engine/outgoing/ListDataFields.h"

#include <memory>

#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/StoreFiles.h"

void SetListDataFieldsOf(CMailingList& list) { SetListDataFields(list.GetName(), list.GetUsage()); }

std::vector<CCustomDataField> GetCustomDataFields(CMailingList& list) {
  std::vector<CCustomDataField> fields;
  // An autoresponder without custom fields has no table of them between uses (an empty
  // table is deleted when it is closed): opening one would make the file, find no row and
  // delete it again, for every received message.
  if (!StoreFiles::Exists(list.GetFilePath(kCustomFieldsFileExtension))) return fields;
  std::unique_ptr<CCustomFields> table = list.GetCustomFields();
  const int count = table->GetCount();
  for (int row = 0; row < count; ++row) {
    CCustomFieldRecord record = table->GetAt(row);
    if (record.IsDeleted()) continue;
    fields.push_back(CCustomDataField{record.GetName(), record.GetValue(), record.IsHtml(), record.IsFixedValue(),
                                      record.GetExpression(), record.GetFormat()});
  }
  return fields;
}

void SetSenderDataFieldsOf(const CMimeMessage& received, CMailingList& list) {
  SetSenderDataFields(received, GetCustomDataFields(list));
}

void SetMemberDataFields(const std::vector<std::string>& fieldNames, CMember& member) {
  for (size_t i = 0; i < fieldNames.size(); ++i)
    if (!fieldNames[i].empty())
      SetLiteralDataField(fieldNames[i], member.GetCustomFieldValue(static_cast<int>(i)), false);
}

void ResetDataFieldsFor(const CMimeMessage& message, CMailingList& list) {
  ClearDataFields();
  SetListDataFieldsOf(list);
  SetSenderDataFieldsOf(message, list);
  SetLinkDataFields();
}
