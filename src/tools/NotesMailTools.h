#pragma once

// The notes, write-to-app and mail tools' record builders, for the
// registry. Each returns one record and builds nothing else: the folders,
// the launcher and the keyboard it is handed are used only when a tool runs.
// In the registry's order, among the other groups' builders:
//
//   7 makeSystemWriteToAppTool()   system_write_to_app
//  10 makeNotesReadTool()     apple_notes_read
//  42 makeMailListTool()      apple_mail_list
//  43 makeMailReadTool()      apple_mail_read
//  44 makeMailSearchTool()    apple_mail_search
//  45 makeMailDraftTool()     apple_mail_draft

#include "tools/MailTools.h"
#include "tools/NotesTool.h"
#include "tools/WriteToAppTool.h"
