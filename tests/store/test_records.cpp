/*
 * Pins down the value behaviour of the store's records: what a fresh item holds, that copies share
 * nothing with their source, and how a field without a name is labelled.
 */
#include "store/passworditem.h"

#include <gtest/gtest.h>

TEST(Records, DefaultItemHoldsInitialValues) {
    const CPasswordItem item;
    EXPECT_EQ(item.m_nGroupID, 0);
    EXPECT_EQ(item.m_nID, 0);
    EXPECT_TRUE(item.m_strName.empty());
    EXPECT_TRUE(item.m_strDescription.empty());
    EXPECT_TRUE(item.m_strAddress.empty());
    EXPECT_EQ(item.m_nReserved, 0);
    for (const CPasswordField& field : item.m_fields) {
        EXPECT_TRUE(field.m_strLabel.empty());
        EXPECT_EQ(field.m_bProtected, 0);
        EXPECT_TRUE(field.m_strValue.empty());
        // Unlike the label and the value, the type does not start empty: it is the two characters
        // "()".
        EXPECT_EQ(field.m_strType, u"()");
    }
}

TEST(Records, CopiesAreIndependentBothWays) {
    CPasswordItem source;
    source.m_strName = u"bank";
    source.m_fields[2].m_strValue = u"secret";
    source.m_nReserved = 77;

    CPasswordItem copy = source;
    copy.m_strName = u"changed";
    copy.m_fields[2].m_strValue = u"other";
    EXPECT_EQ(source.m_strName, u"bank");
    EXPECT_EQ(source.m_fields[2].m_strValue, u"secret");

    // Now the source changes after the copy was made; field 4 was untouched until here, so a "PIN"
    // in the copy could only come from shared storage.
    source.m_fields[4].m_strLabel = u"PIN";
    EXPECT_TRUE(copy.m_fields[4].m_strLabel.empty());

    CPasswordItem assigned;
    assigned = source;
    // Checked apart from the equality below, so a lost 77 shows up even if operator== does not
    // compare this member.
    EXPECT_EQ(assigned.m_nReserved, 77);
    EXPECT_EQ(assigned, source);
}

// The label of an unnamed field: the same text for the window's string table ("%1" filled
// in later) and for the command line (the row's number).
TEST(Records, DefaultFieldLabelIsDataAndTheRowNumber) {
    EXPECT_EQ(DefaultFieldLabel(1), u"データ1");
    EXPECT_EQ(DefaultFieldLabel(5), u"データ5");
    // Two digits show that the number is written out whole, with no padding.
    EXPECT_EQ(DefaultFieldLabel(12), u"データ12");
    EXPECT_EQ(DefaultFieldLabel(u"%1"), u"データ%1");
}
