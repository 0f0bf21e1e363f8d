// A site owner's values as the wizard collects them, with the editor's default message, and the
// form without any option of the options page (ProtectedOwner: with the default ones).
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
  v.options.keepRobotsOut = false;
  return v;
}

inline mailform::Values ProtectedOwner() {
  mailform::Values v = Owner();
  v.options = {};
  return v;
}
