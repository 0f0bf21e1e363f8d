// A site owner's values as the wizard collects them, with the editor's default message.
#pragma once

#include "MailForm.h"

inline mailform::Values Owner() {
  mailform::Values v;
  v.item = "Quillstack";
  v.fileUrl = "http://www.example.com/quillstack.zip";
  v.ownerName = "Ann Owner";
  v.ownerEmail = "ann@example.com";
  v.ownerSubject = mailform::kDefaultOwnerSubject;
  v.visitorSubject = mailform::kDefaultVisitorSubject;
  v.message = mailform::DefaultMessage();
  return v;
}
