/*
 * Pins down the byte format of a password store by writing CPasswordData to memory, reading bytes
 * back and comparing both with fixed expectations. The first tests fix exact bytes, the next ones
 * work on single strings through CStoreArchive, and the later ones cover which groups and items
 * get written, what the reader skips and which CStoreFailure a damaged input gives. Reading
 * numbers groups from 1 and items from 1001 in the order they are met, so the expected ids follow
 * the order in the file. A failed read leaves in the data what was read before it, and the tests
 * of cut input count on that.
 */
#include "storetesthelpers.h"

#include "store/storeexception.h"

#include <gtest/gtest.h>

namespace {

// The tests of writing, reading and cutting share this one fixture, and the hex offsets further
// down are positions in its 200 bytes.
Bytes ExampleStore() {
    return ReadFile(std::filesystem::path(QUILLET_FIXTURES) / "example-200.dat");
}

// Returns the failure that reading throws. The data comes in by reference, so the caller can still
// look at the part read before the throw. If nothing is thrown, the test is marked as failed and a
// default failure goes back, so the caller's own checks still run.
CStoreFailure ReadExpectingFailure(CPasswordData& data, const Bytes& bytes) {
    try {
        ReadFromBytes(data, bytes);
    } catch (const CStoreException& e) {
        return e.m_failure;
    }
    ADD_FAILURE() << "reading succeeded";
    return {};
}

// Writes one string with no store header before it, so that its length prefix starts at byte 0.
Bytes StringBytes(const std::u16string& s) {
    Bytes out;
    CStoreArchive ar(out);
    ar.WriteString(s);
    ar.Close();
    return out;
}

} // namespace

TEST(StoreFormat, EmptyStoreIsTwentyFourBytes) {
    CPasswordData data;
    data.m_tCreated = 0x0102030405060708;
    // Numbers are stored lowest byte first: 0x64 is the header value 100, four 0xFF bytes are the
    // reserved -1, then come the eight bytes of the time. The 1 and the 2 open and close the empty
    // top level, which makes 4 + 4 + 8 + 4 + 4 = 24 bytes.
    const Bytes expected = {0x64, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5,
                            4,    3, 2, 1, 1,    0,    0,    0,    2, 0, 0, 0};
    EXPECT_EQ(WriteToBytes(data), expected);
}

TEST(StoreFormat, ExampleStoreIsWrittenByteForByte) {
    CPasswordData data;
    data.m_tCreated = 1700000000;
    // The new id has to be 1, because the item below names group 1 as its parent; under any other
    // id the item would not be reachable and the bytes would differ.
    ASSERT_TRUE(data.AddGroup(MakeGroup(data.GetNewGroupID(), 0, u"Group1")));
    data.AddItem(MakeItem(data.GetNewItemID(), 1, u"Item1001"));
    const Bytes bytes = WriteToBytes(data);
    ASSERT_EQ(bytes.size(), 200u);
    EXPECT_EQ(bytes, ExampleStore());
}

TEST(StoreFormat, ExampleStoreReadsIntoGroupOneAndItem1001) {
    CPasswordData data;
    ReadFromBytes(data, ExampleStore());
    EXPECT_EQ(data.m_nHeaderValue, 100);
    EXPECT_EQ(data.m_nReserved, -1);
    EXPECT_EQ(data.m_tCreated, 1700000000);
    ASSERT_EQ(data.GetGroups().size(), 1u);
    EXPECT_EQ(data.GetGroups()[0], MakeGroup(1, 0, u"Group1"));
    ASSERT_EQ(data.GetItems().size(), 1u);
    EXPECT_EQ(data.GetItems()[0].ToItem(), MakeItem(1001, 1, u"Item1001"));
}

TEST(StoreFormat, StringLengthPrefixes) {
    struct SCase {
        std::size_t nLength;
        Bytes prefix;
    };
    // FF FE FF marks UTF-16 text, and the length in code units follows in the smallest form that
    // can hold it. One byte reaches 254, as 0xFF there announces a 16-bit length; that one reaches
    // 65533, as 0xFFFF announces a 32-bit length. 65534 is 0xFFFE, the same 16-bit value that
    // stands in the marker after its first 0xFF, so it also moves to the 32-bit form. 70000 is
    // 0x11170, stored as 70 11 01 00.
    const SCase cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const SCase& c : cases) {
        const std::u16string s(c.nLength, u'\u3042');
        const Bytes bytes = StringBytes(s);
        // A wrong size ends the test here, because the next line takes the prefix off the front
        // without checking that so many bytes exist.
        ASSERT_EQ(bytes.size(), c.prefix.size() + 2 * c.nLength) << c.nLength;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.nLength;
        CStoreArchive ar(bytes.data(), bytes.size());
        std::u16string back;
        ar.ReadString(back);
        EXPECT_EQ(back, s) << c.nLength;
        EXPECT_EQ(ar.GetOffset(), bytes.size());
    }
}

TEST(StoreFormat, ReaderAcceptsEveryLengthForm) {
    struct SCase {
        const char* pszName;
        Bytes bytes;
        std::u16string expected;
    };
    // The reader takes longer length forms than the writer would choose, and single-byte text,
    // which has no FF FE FF marker. Each length field with all bits set passes on to the next
    // wider one: 8, 16, 32, then 64 bits. For single-byte text the length counts bytes, not
    // characters: the code page 932 case has length 4 for two characters.
    const SCase cases[] = {
        {"utf16 in a 64-bit length",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2,
          0,    0,    0,    0,    0,    0,    0,    0x41, 0,    0x42, 0},
         u"AB"},
        {"utf16 with a 16-bit length", {0xFF, 0xFE, 0xFF, 0xFF, 1, 0, 0x43, 0}, u"C"},
        {"single-byte short", {3, 'a', 'b', 'c'}, u"abc"},
        {"single-byte with a 16-bit length", {0xFF, 2, 0, 'x', 'y'}, u"xy"},
        {"single-byte with a 32-bit length", {0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'z'}, u"z"},
        {"single-byte code page 932", {4, 0x93, 0xFA, 0x96, 0x7B}, u"日本"},
        {"single-byte half-width kana", {1, 0xB1}, u"\uFF71"},
        {"lone surrogate kept",
         {0xFF, 0xFE, 0xFF, 1, 0x00, 0xD8},
         std::u16string(1, char16_t(0xD800))},
    };
    for (const SCase& c : cases) {
        CStoreArchive ar(c.bytes.data(), c.bytes.size());
        std::u16string s;
        ar.ReadString(s);
        EXPECT_EQ(s, c.expected) << c.pszName;
        // The offset has to end right behind the text; otherwise the next value of a store would
        // be read from the wrong place.
        EXPECT_EQ(ar.GetOffset(), c.bytes.size()) << c.pszName;
    }
}

TEST(StoreFormat, ImpossibleStringLengthsFailBeforeAllocating) {
    struct SCase {
        const char* pszName;
        Bytes bytes;
        CStoreFailure::EKind eKind;
        std::uint64_t nOffset;
    };
    // The limit of 2^31-1 is expected to matter for the 64-bit form: 0x80000000 there is a
    // FormatError, while 0x7FFFFFFF is accepted as a length and fails as EndOfData because no text
    // follows. The 32-bit case holds 0xFFFFFFFE, which is larger still, yet counts as EndOfData.
    // Each offset is 0, the start of the string's prefix, even where the bytes run out later.
    const SCase cases[] = {
        {"64-bit length above 2^31-1",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0},
         CStoreFailure::EKind::FormatError,
         0},
        {"64-bit length 2^31-1 with no text",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0,
          0, 0},
         CStoreFailure::EKind::EndOfData,
         0},
        {"32-bit length past the end",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x41, 0},
         CStoreFailure::EKind::EndOfData,
         0},
        {"one code unit short",
         {0xFF, 0xFE, 0xFF, 2, 0x41, 0, 0x42},
         CStoreFailure::EKind::EndOfData,
         0},
        {"cut inside the prefix", {0xFF, 0xFE}, CStoreFailure::EKind::EndOfData, 0},
        {"cut inside the 64-bit length",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0},
         CStoreFailure::EKind::EndOfData,
         0},
    };
    for (const SCase& c : cases) {
        CStoreArchive ar(c.bytes.data(), c.bytes.size());
        std::u16string s;
        try {
            ar.ReadString(s);
            ADD_FAILURE() << c.pszName << ": no error";
        } catch (const CStoreException& e) {
            EXPECT_EQ(e.m_failure.m_eKind, c.eKind) << c.pszName;
            EXPECT_EQ(e.m_failure.m_nOffset, c.nOffset) << c.pszName;
        }
    }
}

TEST(StoreFormat, OnlyTheTreeReachableFromTheTopIsWritten) {
    CPasswordData data;
    data.m_tCreated = 0;
    data.AddGroup(MakeGroup(1, 0, u"")); // empty name: still written
    data.AddGroup(MakeGroup(2, 0, u"deleted"));
    data.AddGroup(MakeGroup(3, 2, u"under deleted"));
    data.AddGroup(MakeGroup(4, 0, u"kept"));
    data.AddGroup(MakeGroup(5, 9, u"orphan"));
    data.AddItem(MakeItem(1001, 3, u"gone"));
    data.AddItem(MakeItem(1002, 1, u"in empty-named"));
    data.AddItem(MakeItem(1003, -1, u"deleted item"));
    data.AddItem(MakeItem(1004, 4, u"in kept"));
    // Moving group 2 under -1 cuts it off from the top level 0, and group 3 with item 1001 goes
    // with it. Group 5 hangs from a parent 9 that does not exist, and item 1003 is in group -1, so
    // neither is reachable.
    data.SetParent(2, -1);

    CPasswordData back;
    ReadFromBytes(back, WriteToBytes(data));
    ASSERT_EQ(back.GetGroups().size(), 2u);
    EXPECT_EQ(back.GetGroups()[0], MakeGroup(1, 0, u""));
    // The group written as 4 comes back as 2, since it is the second one read; the items 1002 and
    // 1004 become 1001 and 1002 in the same way.
    EXPECT_EQ(back.GetGroups()[1], MakeGroup(2, 0, u"kept"));
    ASSERT_EQ(back.GetItems().size(), 2u);
    EXPECT_EQ(back.GetItems()[0].ToItem(), MakeItem(1001, 1, u"in empty-named"));
    EXPECT_EQ(back.GetItems()[1].ToItem(), MakeItem(1002, 2, u"in kept"));
}

TEST(StoreFormat, SkippedPlacesAndStrayTagsReadLikeTheCleanFile) {
    // Group "G" holding item "I", with odd values where reading does not look, a
    // stray 0 and 7 among the tags, and trailing bytes.
    Bytes odd;
    PutHeader(odd, 5, 6, 7);
    PutInt32(odd, 99); // instead of 1
    PutInt32(odd, 0);  // stray
    PutInt32(odd, 3);
    PutString(odd, u"G");
    PutString(odd, u"");
    PutInt32(odd, -4); // instead of 4
    PutInt32(odd, 0);  // instead of 1
    PutInt32(odd, 7);  // stray
    PutInt32(odd, 5);
    PutItemRecord(odd, u"I");
    PutInt32(odd, 12345); // instead of 6
    // The first 2 closes the list inside group "G", the second one closes the top level. Reading
    // ends there, so the bytes added below are not looked at.
    PutInt32(odd, 2);
    PutInt32(odd, 2);
    const std::size_t nClean = odd.size();
    PutRaw(odd, {1, 2, 3}); // trailing

    CPasswordData data;
    ReadFromBytes(data, odd);
    EXPECT_EQ(data.m_nHeaderValue, 5);
    EXPECT_EQ(data.m_nReserved, 6);
    EXPECT_EQ(data.m_tCreated, 7);
    ASSERT_EQ(data.GetGroups().size(), 1u);
    EXPECT_EQ(data.GetGroups()[0], MakeGroup(1, 0, u"G"));
    ASSERT_EQ(data.GetItems().size(), 1u);
    EXPECT_EQ(data.GetItems()[0].ToItem(), MakeItem(1001, 1, u"I"));

    // Written back: the canonical form, 8 bytes (two stray tags) shorter than the clean part.
    const Bytes written = WriteToBytes(data);
    EXPECT_EQ(written.size(), nClean - 8);
}

TEST(StoreFormat, RoundTripKeepsEveryValueAndOrder) {
    CPasswordData data;
    data.m_nHeaderValue = -7;
    data.m_nReserved = 123456;
    data.m_tCreated = -1;
    data.AddGroup(MakeGroup(1, 0, u"A"));
    data.AddGroup(MakeGroup(2, 1, u"A/B"));
    data.AddGroup(MakeGroup(3, 0, u"C"));
    CPasswordItem item = MakeItem(1001, 2, u"full");
    item.m_strDescription = u"line1\r\nline2";
    item.m_nReserved = -99;
    item.m_strAddress = u"https://例え.jp/";
    for (int i = 0; i < 5; ++i) {
        item.m_fields[i].m_strLabel = u"L" + std::u16string(1, char16_t(u'0' + i));
        // The flag is a whole number in the file: 42 has to come back as 42, not as 1.
        item.m_fields[i].m_bProtected = i == 1 ? 1 : (i == 3 ? 42 : 0);
        // The lengths run from 1 to 1201 code units, so both the one-byte and the 16-bit length
        // form occur. The unpaired surrogate at the end shows that text is not repaired on the
        // way.
        item.m_fields[i].m_strValue = std::u16string(300 * i, u'x') + char16_t(0xDC00);
        item.m_fields[i].m_strType = u"(ULN)";
    }
    data.AddItem(item);
    data.AddItem(MakeItem(1002, 0, u"top"));
    data.AddItem(MakeItem(1003, 3, u"in C"));

    const Bytes first = WriteToBytes(data);
    CPasswordData back;
    ReadFromBytes(back, first);
    EXPECT_EQ(back.m_nHeaderValue, -7);
    EXPECT_EQ(back.m_nReserved, 123456);
    EXPECT_EQ(back.m_tCreated, -1);
    ASSERT_EQ(back.GetItems().size(), 3u);
    // The id 1001 fits only if this item is the first one read. It lies in A/B, so a level's
    // subgroups have to come before its own items such as "top".
    EXPECT_EQ(back.FindItem(1001), item);
    EXPECT_EQ(WriteToBytes(back), first);
}

TEST(StoreFormat, EveryCutOfTheExampleIsEndOfDataAndKeepsWhatWasRead) {
    const Bytes full = ExampleStore();
    // The cut runs over every length from 0 to 199. The group's tag is at 0x14, its name at 0x18
    // takes 4 + 12 bytes, the empty description at 0x28 takes 4 and the value at 0x2C ends at
    // 0x30. The item counts from 0xC0 on, once the value at 0xBC is complete.
    for (std::size_t nCut = 0; nCut < full.size(); ++nCut) {
        CPasswordData data;
        data.m_nHeaderValue = 55; // shows whether the header was taken
        const CStoreFailure failure =
            ReadExpectingFailure(data, Bytes(full.begin(), full.begin() + nCut));
        EXPECT_EQ(failure.m_eKind, CStoreFailure::EKind::EndOfData) << nCut;
        EXPECT_LE(failure.m_nOffset, nCut) << nCut;
        EXPECT_EQ(data.m_nHeaderValue, nCut >= 4 ? 100 : 55) << nCut;
        // The group is added once its tag 3, strings and the value after them are read.
        EXPECT_EQ(data.GetGroups().size(), nCut >= 0x30 ? 1u : 0u) << nCut;
        EXPECT_EQ(data.GetItems().size(), nCut >= 0xC0 ? 1u : 0u) << nCut;
    }
}

// The offset of a failure names the first byte of the value that is damaged: a cut 8-byte
// value at byte 8 is reported at 8 even when its first half is there, and a cut string at
// its length prefix, wherever in the string the data ends.
TEST(StoreFormat, FailureOffsetIsTheFirstByteOfTheDamagedValue) {
    const Bytes full = ExampleStore();
    // Here nCut is the number of bytes kept and nOffset the start of the value they break off in.
    // With 0x23 bytes the name has its prefix and 7 of its 12 text bytes, and the failure still
    // points to 0x18. The last case leaves 2 of the 4 bytes at 0xC4.
    const struct {
        std::size_t nCut;
        std::uint64_t nOffset;
        const char* pszWhere;
    } cases[] = {
        {0, 0, "header value, nothing there"},
        {3, 0, "header value"},
        {5, 4, "reserved value"},
        {9, 8, "creation time, one byte there"},
        {12, 8, "creation time, its low half there"},
        {15, 8, "creation time, one byte missing"},
        {17, 16, "first value of the top level"},
        {0x19, 0x18, "group name, inside the length prefix"},
        {0x1C, 0x18, "group name, right after the prefix"},
        {0x23, 0x18, "group name, inside the text"},
        {0x2A, 0x28, "group description"},
        {0x2E, 0x2C, "value after the description"},
        {0x52, 0x50, "item's reserved value"},
        {0x5D, 0x5C, "first field's flag"},
        {0x66, 0x64, "first field's type"},
        {0xBE, 0xBC, "value after the item record"},
        {0xC6, 0xC4, "the top level's closing tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhere);
        CPasswordData data;
        const CStoreFailure failure =
            ReadExpectingFailure(data, Bytes(full.begin(), full.begin() + c.nCut));
        EXPECT_EQ(failure.m_eKind, CStoreFailure::EKind::EndOfData);
        EXPECT_EQ(failure.m_nOffset, c.nOffset);
    }
}

TEST(StoreFormat, ThousandNestedGroupsLoadAndSave) {
    CPasswordData data;
    data.m_tCreated = 0;
    // Each group is the child of the one before it, the first of the top level 0. This is the
    // deepest tree that 1000 groups allow, and 1000 is still within the limit that the next test
    // exceeds.
    for (int i = 1; i <= 1000; ++i) {
        ASSERT_TRUE(data.AddGroup(MakeGroup(i, i - 1, u"n")));
    }
    data.AddItem(MakeItem(1001, 1000, u"deepest"));
    const Bytes bytes = WriteToBytes(data);
    CPasswordData back;
    ReadFromBytes(back, bytes);
    ASSERT_EQ(back.GetGroups().size(), 1000u);
    EXPECT_EQ(back.GetGroups()[999].m_nParentID, 999);
    EXPECT_EQ(back.FindItem(1001).m_nGroupID, 1000);
    EXPECT_EQ(WriteToBytes(back), bytes);
}

TEST(StoreFormat, MoreThanThousandGroupsIsItsOwnFailure) {
    Bytes bytes;
    PutHeader(bytes);
    PutInt32(bytes, 1);
    std::size_t nTagOffset = 0;
    for (int i = 0; i < 1001; ++i) {
        // Overwritten in each round, so after the loop it holds the offset of the tag that opens
        // group 1001, where the failure is expected. The 1000 groups before it stay in the data.
        nTagOffset = bytes.size();
        PutInt32(bytes, 3);
        PutString(bytes, u"g");
        PutString(bytes, u"");
        PutInt32(bytes, 4);
        PutInt32(bytes, 1);
        PutInt32(bytes, 2);
    }
    PutInt32(bytes, 2);
    CPasswordData data;
    const CStoreFailure failure = ReadExpectingFailure(data, bytes);
    EXPECT_EQ(failure.m_eKind, CStoreFailure::EKind::TooManyGroups);
    EXPECT_EQ(failure.m_nOffset, nTagOffset);
    EXPECT_EQ(data.GetGroups().size(), 1000u);
    EXPECT_NE(failure.Describe().find("too many groups"), std::string::npos);
}

TEST(StoreFormat, WritingGroupsThatFormACycleFailsInsteadOfLooping) {
    // Only duplicated ids can make a cycle reachable from the top.
    CPasswordData data;
    // Going down from 0 finds "a" with id 5, whose children are the groups with parent 5. That is
    // "b", which has id 5 as well and so turns up again as its own child.
    data.AddGroup(MakeGroup(5, 0, u"a"));
    data.AddGroup(MakeGroup(5, 5, u"b"));
    Bytes out;
    CStoreArchive ar(out);
    EXPECT_THROW(data.Serialize(ar), CStoreException);
}
