// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "message/Message.h"
#include "message/MessageParts.h"
#include "platform/FileUtils.h"
#include "reception/ReceptionTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace varnok;
using namespace varnok::test;

namespace {

// Creates a fresh unique temporary file, writes the given bytes into it and returns its path, so
// each test controls the content an attachment points at.
std::string NewFileWith(const std::string& content) {
    const std::string path = CreateUniqueTempFile();
    WriteWholeFile(path, content);
    return path;
}

} // namespace

TEST(MessageParts, TheBaseClassCannotBeCreated) {
    try {
        TIdMessagePart part;
        FAIL() << "created";
    } catch (const EIdCanNotCreateMessagePart& e) {
        EXPECT_EQ(e.Message(), "TIdMessagePart can not be created.  Use descendant classes. ");
    }
    TIdMessageParts parts;
    // The exception comes from constructing the part inside make_unique, before Add runs; the
    // count of zero confirms that nothing reached the collection.
    EXPECT_THROW(parts.Add(std::make_unique<TIdMessagePart>()), EIdException);
    EXPECT_EQ(parts.Count(), 0);
}

// Each case pairs a stored path with the name FileName derives from it: backslash, slash and
// drive-letter colon all separate the name, and a trailing separator or an empty path gives an
// empty name.
TEST(MessageParts, AttachmentNamesFromItsPath) {
    const struct {
        const char* path;
        const char* fileName;
    } cases[] = {
        {"C:\\Temp\\abc.tmp", "abc.tmp"},
        {"/tmp/varnokAbC123", "varnokAbC123"},
        {"D:name.bin", "name.bin"},
        {"plain.txt", "plain.txt"},
        {"/tmp/dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TIdMessageParts parts;
        TIdAttachment& a = parts.AddAttachment(c.path);
        EXPECT_EQ(a.StoredFileName(), c.path);
        EXPECT_EQ(a.FileName(), c.fileName);
        // An attachment made from a path does not, by default, own the file, so the part never
        // deletes it unless told to.
        EXPECT_FALSE(a.DeleteTempFile());
    }
}

TEST(MessageParts, HeaderPropertiesLiveInTheHeaders) {
    TIdMessageParts parts;
    TIdAttachment& a = parts.AddAttachment();
    const std::string longType =
        "application/octet-stream; name=\"a-rather-long-file-name-for-folding.bin\"; "
        "x-extra=\"another-parameter-value\"";
    a.SetContentType(longType);
    a.SetContentTransfer("base64");
    a.SetContentDisposition("attachment; filename=\"x.bin\"");
    // The long Content-Type is folded into continuation lines, so the header list holds more than
    // the three entries set, yet ContentType still returns the whole unfolded value.
    EXPECT_GT(a.Headers().Count(), 3) << "a value over 78 characters is folded";
    EXPECT_EQ(a.ContentType(), longType);
    EXPECT_EQ(a.Headers().ValueOf("content-transfer-encoding"), "base64");
    EXPECT_EQ(a.ContentDisposition(), "attachment; filename=\"x.bin\"");
    // An empty transfer encoding removes the header instead of storing an empty value; the
    // lowercase lookup above shows header names match in any case.
    a.SetContentTransfer("");
    EXPECT_EQ(a.Headers().IndexOfHeader("Content-Transfer-Encoding"), -1);
}

TEST(MessageParts, CountPartsRecountsTheKinds) {
    TIdMessageParts parts;
    TStringList lines;
    lines.Add("one");
    parts.AddText(lines);
    parts.AddAttachment();
    parts.AddText();
    // The totals change only when CountParts runs, not when parts are added.
    parts.CountParts();
    EXPECT_EQ(parts.TextTotal(), 2);
    EXPECT_EQ(parts.AttachmentTotal(), 1);
    EXPECT_EQ(parts.RelatedTotal(), 0);
    EXPECT_EQ(static_cast<TIdText&>(parts[0]).Body().Lines(), std::vector<std::string>{"one"});

    TStringList extra;
    extra.Add("Content-ID: <img1@x>");
    // The Content-ID extra header makes this attachment count as related too: it is counted in
    // both totals, giving 2 attachments and 1 related.
    parts.AddAttachment().SetExtraHeaders(extra);
    parts.CountParts();
    EXPECT_EQ(parts.AttachmentTotal(), 2);
    EXPECT_EQ(parts.RelatedTotal(), 1);
    parts.Clear();
    parts.CountParts();
    EXPECT_EQ(parts.TextTotal() + parts.AttachmentTotal() + parts.RelatedTotal(), 0);
}

TEST(MessageParts, AssignCopiesThePartsOwnFields) {
    TIdText source;
    source.SetContentType("text/plain");
    source.SetContentTransfer("7bit");
    source.Body().Add("line");
    TIdText copy;
    copy.Assign(source);
    EXPECT_EQ(copy.ContentType(), "text/plain");
    EXPECT_EQ(copy.ContentTransfer(), "7bit");
    EXPECT_EQ(copy.Body().Lines(), source.Body().Lines());

    TIdAttachment file("/tmp/stored");
    file.SetContentDisposition("attachment");
    file.SetFileName("given.bin");
    file.ExtraHeaders().Add("X-A: 1");
    TIdAttachment other;
    other.Assign(file);
    EXPECT_EQ(other.ContentDisposition(), "attachment");
    EXPECT_EQ(other.FileName(), "given.bin");
    EXPECT_EQ(other.ExtraHeaders().Lines(), file.ExtraHeaders().Lines());
    // Assign copies the header fields and lines but not the stored file path, so the copy can
    // neither save nor delete the source's file.
    EXPECT_EQ(other.StoredFileName(), "") << "the stored file is not shared";
}

TEST(MessageParts, SaveToFileCopiesAndNeverReplaces) {
    TTmpdirFolder temp;
    // The 70000 patterned bytes plus a tail with an embedded NUL check that the saved copy matches
    // byte for byte.
    const std::string content = PatternBytes(70000, 1) + std::string("\0tail", 5);
    TIdMessageParts parts;
    TIdAttachment& a = parts.AddAttachment(NewFileWith(content));
    const std::string target = temp.Path() + "/saved.bin";

    a.SaveToFile(target);
    EXPECT_EQ(ReadBytes(target), content);

    // The source is changed before the second save, so a replaced target would show "changed"
    // instead of the first content.
    WriteWholeFile(a.StoredFileName(), "changed");
    try {
        a.SaveToFile(target);
        FAIL() << "replaced the first copy";
    } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), "Error saving attachment.");
    }
    EXPECT_EQ(ReadBytes(target), content) << "the first copy stays untouched";
    EXPECT_EQ(ReadBytes(a.StoredFileName()), "changed");

    // A missing source throws and creates no target; an attachment with an empty stored path
    // throws as well.
    TIdAttachment missing(temp.Path() + "/no-such-file");
    EXPECT_THROW(missing.SaveToFile(temp.Path() + "/other.bin"), EIdException);
    EXPECT_FALSE(FileExists(temp.Path() + "/other.bin"));
    TIdAttachment unnamed;
    EXPECT_THROW(unnamed.SaveToFile(temp.Path() + "/third.bin"), EIdException);
}

// A received attachment owns its temporary file; one that was only pointed
// at a file leaves it alone.
TEST(MessageParts, AnOwnedStoredFileGoesWithThePart) {
    TTmpdirFolder temp;
    const std::string owned = NewFileWith("owned");
    const std::string foreign = NewFileWith("foreign");
    const std::string saved = temp.Path() + "/kept.bin";
    {
        TIdMessage msg;
        TIdAttachment& a = msg.MessageParts().AddAttachment(owned);
        a.SetDeleteTempFile(true);
        msg.MessageParts().AddAttachment(foreign);
        a.SaveToFile(saved);
        // Clear deletes only the attachment marked as owning its file, and the copy saved earlier
        // keeps its content.
        msg.Clear();
        EXPECT_FALSE(FileExists(owned)) << "Clear deletes the owned file";
        EXPECT_TRUE(FileExists(foreign));

        const std::string second = NewFileWith("second");
        msg.MessageParts().AddAttachment(second).SetDeleteTempFile(true);
        ASSERT_TRUE(FileExists(second));
        // The message's destruction deletes it as well: the folder then holds
        // the foreign file and the saved copy only.
    }
    // Sorting the expected paths lets the list be compared with the folder's listing whatever
    // order the files were created in.
    std::vector<std::string> expected{foreign, saved};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(temp.Files(), expected);
    EXPECT_EQ(ReadBytes(saved), "owned");
}
