// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#pragma once
// Storing one retrieved message in a folder of its own below the mail folder
// (MailDir): the folder's name, the message as received, its headers, its
// body or text parts converted to Windows-1251, and its attachments. Names
// are Windows-1251 as on disk.

#include "app/common/UserDialogs.h"
#include "app/fetch/OriginalCopy.h"
#include "decode/TextTarget.h"
#include "message/Message.h"

#include <string>
#include <vector>

namespace varnok {

// The fetch ends here; the user has been told why already.
struct TCommandEnded {
    std::string Text;
};

// "_OT_<From>_O_<Subject>_DATE_<Date>", the decoded header values the
// message's folder is named by, in the target's encoding (the Date as it
// stands is Windows-1251 to both).
[[nodiscard]] std::string MessageFolderBaseName(const TIdMessage& message,
                                                TTextTarget target = TTextTarget::Cp1251);

// The message's files are written into a hidden work folder of this process
// (CreateWorkFolder) and the folder takes its real name only when everything
// of the message is in it: a run killed or failed half way leaves no folder
// that would pass for a stored message, and a later run removes what it left.
class TMessageStore {
  public:
    // `number`: the message's number in the session, for the names of its
    // text files and of a fallback folder. `texts`: what Body.txt and
    // Text<n>.txt are written in, and what the folder's and the files' names
    // are (UTF-8 keeps every character; Headers.txt, message.eml and HTML
    // stay as received either way).
    TMessageStore(TIdMessage& message, int number, TUserDialogs& dialogs,
                  TTextTarget texts = TTextTarget::Cp1251)
        : message_(message), number_(number), dialogs_(dialogs), texts_(texts) {}
    // A store that did not finish takes its work folder with it.
    ~TMessageStore();
    TMessageStore(const TMessageStore&) = delete;
    TMessageStore& operator=(const TMessageStore&) = delete;

    // The work folder for the message, made and made current; `baseName` is
    // the name it is to have (MessageFolderBaseName). The mail folder is made
    // first when it is not there yet (the run's first message), and goes
    // again when this message is not stored and left it empty.
    void MakeFolder(const std::string& baseName);
    // The end of the message: when everything was written, the work folder
    // takes its name (a collision name when taken, the fallback folder when
    // the file system refuses it) and true is returned; otherwise it is
    // removed with what it holds, and Shortfall() says why. Raises
    // TCommandEnded when every collision name is taken.
    [[nodiscard]] bool Finish();
    // The message as received, first of the folder's files, so that it has
    // its own name there: an attachment of that name gets a collision name.
    void SaveOriginal(TOriginalCopy& original);
    // Headers.txt. The text files take their names only when written whole
    // (TFileReplacement): a disk that fills up half way leaves no piece of
    // one that would pass for the message's text.
    void SaveHeaders();
    // A message without parts: its body decoded by its transfer encoding
    // and charset, one line per line.
    void SaveBody(const std::string& charset, const std::string& transferEncoding);
    // Each text part as Text<n>.txt or .htm, each attachment under its name.
    void SaveParts();

    // The work folder while the message is written, its real name after
    // Finish; and the files written into it. In the encoding of `texts`.
    [[nodiscard]] const std::string& Folder() const { return folder_; }
    [[nodiscard]] const std::vector<std::string>& Files() const { return files_; }
    // The same as the file system spells them (UTF-8).
    [[nodiscard]] std::string FolderOnDisk() const;
    [[nodiscard]] std::vector<std::string> FilesOnDisk() const;
    // A name of the folder's (or "" for the folder) below the mail folder,
    // as the file system spells it.
    [[nodiscard]] std::string PathOnDisk(const std::string& relative) const;
    // Empty when everything of the message was written.
    [[nodiscard]] const std::string& Shortfall() const { return shortfall_; }

  private:
    // The same for a body that reception kept in a file, piece by piece.
    void SaveLargeBody(const std::string& charset, const std::string& transferEncoding,
                       const std::string& name, TTextTarget target);
    void SaveAttachment(TIdAttachment& attachment);
    std::string AddPictureExtension(const std::string& name);
    void SaveText(const TIdText& text, int partNumber);
    std::string TextContentType(const TIdText& text) const;
    // `relative`: below the mail folder, in the encoding of the names.
    void NotWritten(const std::string& relative);
    // A name of ours as the file system spells it.
    [[nodiscard]] std::string OnDisk(const std::string& name) const;
    // A name of ours as the program's Windows-1251 messages show it.
    [[nodiscard]] std::string Shown(const std::string& name) const;
    // A name the file system gave (UTF-8) as ours.
    [[nodiscard]] std::string FromDisk(const std::string& name) const;
    // The real name for the work folder, see Finish.
    void Publish();
    // Removes the work folder with what it holds, unless it has its name.
    void DiscardWorkFolder() noexcept;
    // Renames the work folder to `name`; false (errno set) when it cannot.
    bool RenameTo(const std::string& name);

    TIdMessage& message_;
    const int number_;
    TUserDialogs& dialogs_;
    const TTextTarget texts_;
    std::string baseName_;
    std::string folder_;
    bool workFolder_ = false;  // folder_ is the work folder, still ours to remove
    bool madeMailDir_ = false; // the mail folder was made for this message
    std::vector<std::string> files_;
    std::string shortfall_;
};

} // namespace varnok
