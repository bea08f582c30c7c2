// Known microcode variants and the identification tables. Hashes not yet
// measured are all ones: the first run on such a microcode prints the
// measured value of each row it reaches.
#include "lumir/lumir_gbi.h"

namespace Lumir {

// Defines the microcode variants the renderer can name and the tables that tie a microcode's text
// and data segments to them. Each instance joins a label to a GBIUCode family, four flags and a
// boolean; the rows of two segment tables then map a leading number and a hash to one or more
// candidate instances. Every instance appears in the instance list and in at least one row of both
// segment tables. No two instances share a text row and also a data row, so a text match and a
// data match taken together leave at most one variant. The tables are built on first use and are
// const afterwards.
const GBIInstance F3D_NON_SDK_UNKNOWN_D{"2.0D, 04-01-96 (F3D.NoN SDK Unknown)", GBIUCode::None, {0, 1, 0, 0}, false};
// From the first instance through ZSORTP_0_33 the family is GBIUCode::None. These variants still
// have rows in both segment tables, so a matching row can give them a name even though their entry
// selects no family of decoders.
const GBIInstance F3DTEXA_1_23{"F3DTEX/A 1.23", GBIUCode::None, {0, 0, 0, 0}, false};
// The flags are positional, so their order matters when adding a row. In this list the first is 1
// exactly for names starting with F3DLX, F3DLP or F3DFLX, the second exactly for names containing
// NoN, and the third exactly for the Rej names. This entry is therefore {1, 0, 1, 0}.
const GBIInstance F3DFLX2_FIFO_2_03F_REJ{"F3DFLX2.fifo 2.03F.ReJ", GBIUCode::None, {1, 0, 1, 0}, false};
const GBIInstance F3DAM2_FIFO_2_05{"F3DAM2.fifo 2.05", GBIUCode::None, {0, 0, 0, 0}, false};
// Kept apart from F3DEX2_FIFO_2_08, which has the same version number but belongs to the F3DEX2
// family. Its text row is the only one led by 0x1378, while its data row shares 0x0420 with the
// rest of that family.
const GBIInstance F3DEX2_FIFO_2_08_CRUISN{"F3DEX2.fifo 2.08 (Cruis'n Exotica)", GBIUCode::None, {0, 0, 0, 0}, false};
// Its rows use the same leading numbers as those of F3DEX2_NON_FIFO_2_05, 0x1390 for text and
// 0x0420 for data, so only the hashes can separate the two. The distinction matters because this
// one has no family and the other is F3DEX2.
const GBIInstance F3DEX2_NON_FIFO_ACCLAIM{"F3DEX2.NoN.fifo 2.05 (Acclaim)", GBIUCode::None, {0, 1, 0, 0}, false};
// S2D and S2D_A share a single data row, so the data segment alone leaves both as candidates.
// Their separate text rows, both led by 0x0EA0, decide between them; S2D_FIFO and S2D_FIFO_A are
// arranged the same way at 0x0ED0.
const GBIInstance S2D{"2.0H, 02-12-97 (S2D)", GBIUCode::None, {0, 0, 0, 0}, false};
const GBIInstance S2D_A{"2.0H, 02-12-97 (S2D Variant)", GBIUCode::None, {0, 0, 0, 0}, false};
const GBIInstance S2D_FIFO{"2.0H, 02-12-97 (S2D.fifo)", GBIUCode::None, {0, 0, 0, 0}, false};
const GBIInstance S2D_FIFO_A{"2.0H, 02-12-97 (S2D.fifo Variant)", GBIUCode::None, {0, 0, 0, 0}, false};
const GBIInstance L3D_BC{"2.0D, 04-01-96 (L3D Blast Corps)", GBIUCode::None, {0, 0, 0, 0}, false};
const GBIInstance L3DEX_1_00{"L3DEX 1.00", GBIUCode::None, {0, 0, 0, 0}, false};
// Shares its text row with L3DEX_1_23_A, and only the data rows differ. L3DEX_1_23 has a text row
// of its own under the same leading number, 0x0FF0.
const GBIInstance L3DEX_1_21{"L3DEX 1.21", GBIUCode::None, {0, 0, 0, 0}, false};
const GBIInstance L3DEX_1_23_A{"L3DEX 1.23 (Variant)", GBIUCode::None, {0, 0, 0, 0}, false};
const GBIInstance L3DEX_1_23{"L3DEX 1.23", GBIUCode::None, {0, 0, 0, 0}, false};
// Uses the same leading numbers as L3DEX2_FIFO_2_05 and L3DEX2_FIFO_2_08, 0x1190 for text and
// 0x03F0 for data, but has no family where those two name L3DEX2. The hash alone decides which
// case applies.
const GBIInstance L3DEX2_FIFO_ACCLAIM{"L3DEX2.fifo 2.05 (Acclaim)", GBIUCode::None, {0, 0, 0, 0}, false};
const GBIInstance ZSORTP_0_33{"ZSortp 0.33", GBIUCode::None, {0, 0, 0, 0}, false};
// First of the instances of the plain F3D family, which run through F3D_HOCKEY. They differ in
// name, in the NoN flag and in their table rows, not in family. This is one of only three
// instances whose rows hold measured hashes, one for text and one for data.
const GBIInstance F3D_SDK_E{"2.0D, 04-01-96 (F3D SDK 2.0E)", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance F3D_SDK_F{"2.0D, 04-01-96 (F3D SDK 2.0F)", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance F3D_SDK_UNKNOWN_G{"2.0G, 09-30-96 (F3D SDK Unknown)", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance F3D_SDK_UNKNOWN_H{"2.0H, 02-12-97 (F3D SDK Unknown)", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance F3D_FIFO_SDK_E{"2.0D, 04-01-96 (F3D.fifo SDK 2.0E)", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance F3D_NON_SDK_E{"2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", GBIUCode::F3D, {0, 1, 0, 0}, false};
const GBIInstance F3D_NON_SDK_UNKNOWN_G{"2.0G, 09-30-96 (F3D.NoN SDK Unknown)", GBIUCode::F3D, {0, 1, 0, 0}, false};
const GBIInstance F3D_NON_FIFO_SDK_E{"2.0D, 04-01-96 (F3D.NoN.fifo SDK 2.0E)", GBIUCode::F3D, {0, 1, 0, 0}, false};
const GBIInstance F3D_BC{"2.0D, 04-01-96 (F3D Blast Corps)", GBIUCode::F3D, {0, 0, 0, 0}, false};
// Shares its data row with F3D_FIFO_SDK_E, so only the text hash tells them apart; both text rows
// are led by 0x1408.
const GBIInstance F3D_SM64{"2.0D, 04-01-96 (F3D.fifo SM64)", GBIUCode::F3D, {0, 0, 0, 0}, false};
// The reverse of F3D_SM64: one text row covers this instance, F3D_FIFO_SDK_F and F3D_FB, and their
// three separate data rows resolve which one is loaded.
const GBIInstance F3D_SM64_FINAL{"2.0H, 02-12-97 (F3D.fifo SM64 SH/iQue)", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance F3D_FIFO_SDK_F{"2.0D, 04-01-96 (F3D.fifo SDK 2.0F)", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance F3D_FB{"2.0G, 09-30-96 (F3D Freaky Boy Proto)", GBIUCode::F3D, {0, 0, 0, 0}, false};
const GBIInstance F3D_HOCKEY{"2.0D, 04-01-96 (F3D Vexal 3D Hockey)", GBIUCode::F3D, {0, 0, 0, 0}, false};
// Needs its own family because its triangle command packs slots into 4-bit fields. With w1 = 0x21
// and the low nibble of w0 equal to 3, GBI_F3DGOLDEN::triX draws slots 1, 2 and 3 and stops, since
// w1 is not above 0xFF.
const GBIInstance F3D_GOLDEN{"SW Version: 2.0G, 09-30-96 (GE007)", GBIUCode::F3DGOLDEN, {0, 0, 0, 0}, false};
// Its vertex command has the same bit fields as F3D's, but the decoder passes them to setVertexPD
// instead of setVertex, and a further command supplies the vertex colours. Listing it as plain F3D
// would send its vertices through the wrong loader.
const GBIInstance F3D_PD{"SW Version: Unknown (PD)", GBIUCode::F3DPD, {0, 0, 0, 0}, false};
// The family decides how a slot byte is scaled, so a wrong one draws from the wrong vertices. A
// byte of 20 in a tri1 command is slot 4 here (20 / 5), slot 2 in F3D (20 / 10) and slot 10 in
// F3DEX (20 >> 1).
const GBIInstance F3D_WAVE{"SW Version: 2.0D, 04-01-96 (Wave Race)", GBIUCode::F3DWAVE, {0, 0, 0, 0}, false};
const GBIInstance F3DEX_0_95{"F3DEX 0.95", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
// An F3DLX or F3DLP variant is not a family of its own: it uses F3DEX and is marked by the first
// flag alone. The F3DLX2 entries relate to F3DEX2 in the same way.
const GBIInstance F3DLX_0_95{"F3DLX 0.95", GBIUCode::F3DEX, {1, 0, 0, 0}, false};
const GBIInstance F3DEX_0_96{"F3DEX 0.96", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
const GBIInstance F3DEX_1_00{"F3DEX 1.00", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
const GBIInstance F3DLP_0_96_REJ{"F3DLP 0.96.Rej", GBIUCode::F3DEX, {1, 0, 1, 0}, false};
// Shows why both tables are needed. Its text row also lists F3DEX_1_23_A and its data row also
// lists F3DEX_1_21_A; the only instance in both rows is F3DEX_1_21.
const GBIInstance F3DEX_1_21{"F3DEX 1.21", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
const GBIInstance F3DEX_1_23_A{"F3DEX 1.23 (Variant)", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
// Has a text row of its own and shares its data row with F3DEX_1_21, so here the text hash is the
// deciding one.
const GBIInstance F3DEX_1_21_A{"F3DEX 1.21 (Variant)", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
const GBIInstance F3DLX_1_21{"F3DLX 1.21", GBIUCode::F3DEX, {1, 0, 0, 0}, false};
const GBIInstance F3DLX_1_23_A{"F3DLX 1.23 (Variant)", GBIUCode::F3DEX, {1, 0, 0, 0}, false};
const GBIInstance F3DLX_1_21_REJ{"F3DLX 1.21.Rej", GBIUCode::F3DEX, {1, 0, 1, 0}, false};
const GBIInstance F3DLP_1_21_REJ{"F3DLP 1.21.Rej", GBIUCode::F3DEX, {1, 0, 1, 0}, false};
const GBIInstance F3DLX_1_22{"F3DLX 1.22", GBIUCode::F3DEX, {1, 0, 0, 0}, false};
const GBIInstance F3DEX_1_23{"F3DEX 1.23", GBIUCode::F3DEX, {0, 0, 0, 0}, false};
const GBIInstance F3DLX_1_23{"F3DLX 1.23", GBIUCode::F3DEX, {1, 0, 0, 0}, false};
const GBIInstance F3DLX_1_23_REJ{"F3DLX 1.23.Rej", GBIUCode::F3DEX, {1, 0, 1, 0}, false};
const GBIInstance F3DLX_1_23_REJ_A{"F3DLX 1.23.Rej (Variant)", GBIUCode::F3DEX, {1, 0, 1, 0}, false};
const GBIInstance F3DLP_1_23_REJ{"F3DLP 1.23.Rej", GBIUCode::F3DEX, {1, 0, 1, 0}, false};
const GBIInstance F3DEX_NON_0_96{"F3DEX.NoN 0.96", GBIUCode::F3DEX, {0, 1, 0, 0}, false};
const GBIInstance F3DEX_NON_1_00{"F3DEX.NoN 1.00", GBIUCode::F3DEX, {0, 1, 0, 0}, false};
const GBIInstance F3DLX_NON_1_00{"F3DLX.NoN 1.00", GBIUCode::F3DEX, {1, 1, 0, 0}, false};
// One text row covers this instance, F3DEX_NON_1_22 and F3DEX_NON_1_23_A. Their data rows are
// separate, although this one's data row also lists F3DEX_NON_1_21_A, which the text table keeps
// apart.
const GBIInstance F3DEX_NON_1_21{"F3DEX.NoN 1.21", GBIUCode::F3DEX, {0, 1, 0, 0}, false};
const GBIInstance F3DEX_NON_1_22{"F3DEX.NoN 1.22", GBIUCode::F3DEX, {0, 1, 0, 0}, false};
const GBIInstance F3DEX_NON_1_23_A{"F3DEX.NoN 1.23 (Variant)", GBIUCode::F3DEX, {0, 1, 0, 0}, false};
const GBIInstance F3DEX_NON_1_21_A{"F3DEX.NoN 1.21 (Variant)", GBIUCode::F3DEX, {0, 1, 0, 0}, false};
const GBIInstance F3DLX_NON_1_21{"F3DLX.NoN 1.21", GBIUCode::F3DEX, {1, 1, 0, 0}, false};
const GBIInstance F3DLX_NON_1_23_A{"F3DLX.NoN 1.23 (Variant)", GBIUCode::F3DEX, {1, 1, 0, 0}, false};
// The only instance with a text row led by 0x14B0; the other 1.2x F3DEX and F3DLX text rows
// without Rej use 0x1430.
const GBIInstance F3DEX_NON_1_22_A{"F3DEX.NoN 1.22 (Variant)", GBIUCode::F3DEX, {0, 1, 0, 0}, false};
const GBIInstance F3DEX_NON_1_23{"F3DEX.NoN 1.23", GBIUCode::F3DEX, {0, 1, 0, 0}, false};
const GBIInstance F3DLX_NON_1_23{"F3DLX.NoN 1.23", GBIUCode::F3DEX, {1, 1, 0, 0}, false};
// Has more than one row in each table, all with measured hashes: text rows under 0x1000 and twice
// under 0x1198, data rows under 0x0410 and 0x0420. The rows are alternatives for one variant, so
// dropping one loses that form of the segment and leaves the others working.
const GBIInstance F3DLX2_XBUS_2_08_REJ{"F3DLX2.xbus 2.08.Rej", GBIUCode::F3DEX2, {1, 0, 1, 0}, false};
const GBIInstance F3DEX2_FIFO_2_03{"F3DEX2.fifo 2.03", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
const GBIInstance F3DLX2_FIFO_2_03_REJ{"F3DLX2.fifo 2.03.Rej", GBIUCode::F3DEX2, {1, 0, 1, 0}, false};
const GBIInstance F3DEX2_FIFO_2_04{"F3DEX2.fifo 2.04", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
// The fourth flag is 1 here and in F3DEX2_NON_FIFO_2_08H and 0 in every other instance. That
// includes F3DZEX2_NON_FIFO_2_06H, so a name ending in H is not enough to infer the flag.
const GBIInstance F3DEX2_FIFO_2_04H{"F3DEX2.fifo 2.04H", GBIUCode::F3DEX2, {0, 0, 0, 1}, false};
const GBIInstance F3DEX2_FIFO_2_05{"F3DEX2.fifo 2.05", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
// The Rej flag is independent of the first one: this entry is {0, 0, 1, 0}, while
// F3DLX2_FIFO_2_05_REJ is {1, 0, 1, 0}. Both stay in the F3DEX2 family.
const GBIInstance F3DEX2_FIFO_2_05_REJ{"F3DEX2.fifo 2.05.Rej", GBIUCode::F3DEX2, {0, 0, 1, 0}, false};
const GBIInstance F3DEX2_FIFO_2_06_REJ{"F3DEX2.fifo 2.06.Rej", GBIUCode::F3DEX2, {0, 0, 1, 0}, false};
const GBIInstance F3DLX2_FIFO_2_05_REJ{"F3DLX2.fifo 2.05.Rej", GBIUCode::F3DEX2, {1, 0, 1, 0}, false};
const GBIInstance F3DLX2_FIFO_2_06_REJ{"F3DLX2.fifo 2.06.Rej", GBIUCode::F3DEX2, {1, 0, 1, 0}, false};
const GBIInstance F3DEX2_FIFO_2_06{"F3DEX2.fifo 2.06", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
const GBIInstance F3DEX2_FIFO_2_07{"F3DEX2.fifo 2.07", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
const GBIInstance F3DEX2_FIFO_2_08{"F3DEX2.fifo 2.08", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
const GBIInstance F3DEX2_FIFO_2_08_REJ{"F3DEX2.fifo 2.08.Rej", GBIUCode::F3DEX2, {0, 0, 1, 0}, false};
const GBIInstance F3DLX2_FIFO_2_08_REJ{"F3DLX2.fifo 2.08.Rej", GBIUCode::F3DEX2, {1, 0, 1, 0}, false};
// The trailing boolean is true for only three instances: this one, F3DZEX2_NON_FIFO_2_08I and
// F3DZEX2_NON_FIFO_2_08J. They are also the only ones with text rows led by 0x1630, so the hash
// has to separate them.
const GBIInstance F3DEX2_FIFO_2_08_PL{"F3DEX2.fifo 2.08 (POSLIGHT)", GBIUCode::F3DEX2, {0, 0, 0, 0}, true};
const GBIInstance F3DEX2_XBUS_2_05{"F3DEX2.xbus 2.05", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
const GBIInstance F3DEX2_XBUS_2_07{"F3DEX2.xbus 2.07", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
const GBIInstance F3DLX2_XBUS_2_07_REJ{"F3DLX2.xbus 2.07.Rej", GBIUCode::F3DEX2, {1, 0, 1, 0}, false};
// Three text rows with different measured hashes, all under 0x13A0, name this instance, while a
// single data row does. Several text images thus resolve to the same name, family and flags.
const GBIInstance F3DEX2_XBUS_2_08{"F3DEX2.xbus 2.08", GBIUCode::F3DEX2, {0, 0, 0, 0}, false};
const GBIInstance F3DEX2_NON_FIFO_2_03{"F3DEX2.NoN.fifo 2.03", GBIUCode::F3DEX2, {0, 1, 0, 0}, false};
const GBIInstance F3DEX2_NON_FIFO_2_04{"F3DEX2.NoN.fifo 2.04", GBIUCode::F3DEX2, {0, 1, 0, 0}, false};
const GBIInstance F3DEX2_NON_FIFO_2_05{"F3DEX2.NoN.fifo 2.05", GBIUCode::F3DEX2, {0, 1, 0, 0}, false};
const GBIInstance F3DEX2_NON_FIFO_2_06{"F3DEX2.NoN.fifo 2.06", GBIUCode::F3DEX2, {0, 1, 0, 0}, false};
const GBIInstance F3DEX2_NON_FIFO_2_07{"F3DEX2.NoN.fifo 2.07", GBIUCode::F3DEX2, {0, 1, 0, 0}, false};
const GBIInstance F3DEX2_NON_FIFO_2_08{"F3DEX2.NoN.fifo 2.08", GBIUCode::F3DEX2, {0, 1, 0, 0}, false};
const GBIInstance F3DEX2_NON_FIFO_2_08H{"F3DEX2.NoN.fifo 2.08H", GBIUCode::F3DEX2, {0, 1, 0, 1}, false};
const GBIInstance F3DEX2_NON_XBUS_2_06{"F3DEX2.NoN.xbus 2.06", GBIUCode::F3DEX2, {0, 1, 0, 0}, false};
const GBIInstance F3DEX2_NON_XBUS_2_08{"F3DEX2.NoN.xbus 2.08", GBIUCode::F3DEX2, {0, 1, 0, 0}, false};
// The first of three F3DZEX2 instances, a family apart from F3DEX2 because it also decodes
// branchW. Unlike the next two, it has a false boolean and a text row under 0x1390, the number
// most fifo F3DEX2 variants use.
const GBIInstance F3DZEX2_NON_FIFO_2_06H{"F3DZEX2.NoN.fifo 2.06H", GBIUCode::F3DZEX2, {0, 1, 0, 0}, false};
const GBIInstance F3DZEX2_NON_FIFO_2_08I{"F3DZEX2.NoN.fifo 2.08I", GBIUCode::F3DZEX2, {0, 1, 0, 0}, true};
const GBIInstance F3DZEX2_NON_FIFO_2_08J{"F3DZEX2.NoN.fifo 2.08J", GBIUCode::F3DZEX2, {0, 1, 0, 0}, true};
// S2DEX and S2DEX2 are separate families and never share a leading number: the first uses 0x17E0
// for text and 0x03C0 for data, the second 0x18C0 or 0x18D0 for text and 0x0390 for data.
const GBIInstance S2DEX_1_03{"S2DEX 1.03", GBIUCode::S2DEX, {0, 0, 0, 0}, false};
const GBIInstance S2DEX_1_05{"S2DEX 1.05", GBIUCode::S2DEX, {0, 0, 0, 0}, false};
const GBIInstance S2DEX_1_06{"S2DEX 1.06", GBIUCode::S2DEX, {0, 0, 0, 0}, false};
const GBIInstance S2DEX_1_07{"S2DEX 1.07", GBIUCode::S2DEX, {0, 0, 0, 0}, false};
const GBIInstance S2DEX2_FIFO_2_04{"S2DEX2.fifo 2.04", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};
// Versions 2.05, 2.06 and 2.07 share one text row, so only their data rows can tell which of the
// three is present. S2DEX2_FIFO_2_05_SAFE has its own row in each table.
const GBIInstance S2DEX2_FIFO_2_05{"S2DEX2.fifo 2.05", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};
const GBIInstance S2DEX2_FIFO_2_06{"S2DEX2.fifo 2.06", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};
const GBIInstance S2DEX2_FIFO_2_07{"S2DEX2.fifo 2.07", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};
const GBIInstance S2DEX2_FIFO_2_05_SAFE{"S2DEX2.fifo 2.05 [Safe]", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};
const GBIInstance S2DEX2_FIFO_2_08{"S2DEX2.fifo 2.08", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};
const GBIInstance S2DEX2_XBUS_2_06{"S2DEX2.xbus 2.06", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};
const GBIInstance S2DEX2_XBUS_2_08{"S2DEX2.xbus 2.08", GBIUCode::S2DEX2, {0, 0, 0, 0}, false};
// Unlike the earlier L3DEX entries, which have no family, this one and L3DEX2_FIFO_2_08 select
// L3DEX2. GBI_L3DEX2::line3D has an empty body, so being recognised here does not mean that lines
// are drawn.
const GBIInstance L3DEX2_FIFO_2_05{"L3DEX2.fifo 2.05", GBIUCode::L3DEX2, {0, 0, 0, 0}, false};
const GBIInstance L3DEX2_FIFO_2_08{"L3DEX2.fifo 2.08", GBIUCode::L3DEX2, {0, 0, 0, 0}, false};

// Returns every instance defined above, in the same order. A new instance must be added by hand to
// this list as well as to both segment tables, because nothing derives one from another.
const std::vector<const GBIInstance *> &builtInGBIInstances() {
    // The list stores addresses of namespace-scope objects, so the pointers stay valid without any
    // ownership and no instance is copied. As a function-local static it is filled on the first
    // call, and C++ guarantees that concurrent first calls fill it once.
    static const std::vector<const GBIInstance *> instances = {
        &F3D_NON_SDK_UNKNOWN_D, &F3DTEXA_1_23, &F3DFLX2_FIFO_2_03F_REJ, &F3DAM2_FIFO_2_05,
        &F3DEX2_FIFO_2_08_CRUISN, &F3DEX2_NON_FIFO_ACCLAIM, &S2D, &S2D_A,
        &S2D_FIFO, &S2D_FIFO_A, &L3D_BC, &L3DEX_1_00,
        &L3DEX_1_21, &L3DEX_1_23_A, &L3DEX_1_23, &L3DEX2_FIFO_ACCLAIM,
        &ZSORTP_0_33, &F3D_SDK_E, &F3D_SDK_F, &F3D_SDK_UNKNOWN_G,
        &F3D_SDK_UNKNOWN_H, &F3D_FIFO_SDK_E, &F3D_NON_SDK_E, &F3D_NON_SDK_UNKNOWN_G,
        &F3D_NON_FIFO_SDK_E, &F3D_BC, &F3D_SM64, &F3D_SM64_FINAL,
        &F3D_FIFO_SDK_F, &F3D_FB, &F3D_HOCKEY, &F3D_GOLDEN,
        &F3D_PD, &F3D_WAVE, &F3DEX_0_95, &F3DLX_0_95,
        &F3DEX_0_96, &F3DEX_1_00, &F3DLP_0_96_REJ, &F3DEX_1_21,
        &F3DEX_1_23_A, &F3DEX_1_21_A, &F3DLX_1_21, &F3DLX_1_23_A,
        &F3DLX_1_21_REJ, &F3DLP_1_21_REJ, &F3DLX_1_22, &F3DEX_1_23,
        &F3DLX_1_23, &F3DLX_1_23_REJ, &F3DLX_1_23_REJ_A, &F3DLP_1_23_REJ,
        &F3DEX_NON_0_96, &F3DEX_NON_1_00, &F3DLX_NON_1_00, &F3DEX_NON_1_21,
        &F3DEX_NON_1_22, &F3DEX_NON_1_23_A, &F3DEX_NON_1_21_A, &F3DLX_NON_1_21,
        &F3DLX_NON_1_23_A, &F3DEX_NON_1_22_A, &F3DEX_NON_1_23, &F3DLX_NON_1_23,
        &F3DLX2_XBUS_2_08_REJ, &F3DEX2_FIFO_2_03, &F3DLX2_FIFO_2_03_REJ, &F3DEX2_FIFO_2_04,
        &F3DEX2_FIFO_2_04H, &F3DEX2_FIFO_2_05, &F3DEX2_FIFO_2_05_REJ, &F3DEX2_FIFO_2_06_REJ,
        &F3DLX2_FIFO_2_05_REJ, &F3DLX2_FIFO_2_06_REJ, &F3DEX2_FIFO_2_06, &F3DEX2_FIFO_2_07,
        &F3DEX2_FIFO_2_08, &F3DEX2_FIFO_2_08_REJ, &F3DLX2_FIFO_2_08_REJ, &F3DEX2_FIFO_2_08_PL,
        &F3DEX2_XBUS_2_05, &F3DEX2_XBUS_2_07, &F3DLX2_XBUS_2_07_REJ, &F3DEX2_XBUS_2_08,
        &F3DEX2_NON_FIFO_2_03, &F3DEX2_NON_FIFO_2_04, &F3DEX2_NON_FIFO_2_05, &F3DEX2_NON_FIFO_2_06,
        &F3DEX2_NON_FIFO_2_07, &F3DEX2_NON_FIFO_2_08, &F3DEX2_NON_FIFO_2_08H, &F3DEX2_NON_XBUS_2_06,
        &F3DEX2_NON_XBUS_2_08, &F3DZEX2_NON_FIFO_2_06H, &F3DZEX2_NON_FIFO_2_08I, &F3DZEX2_NON_FIFO_2_08J,
        &S2DEX_1_03, &S2DEX_1_05, &S2DEX_1_06, &S2DEX_1_07,
        &S2DEX2_FIFO_2_04, &S2DEX2_FIFO_2_05, &S2DEX2_FIFO_2_06, &S2DEX2_FIFO_2_07,
        &S2DEX2_FIFO_2_05_SAFE, &S2DEX2_FIFO_2_08, &S2DEX2_XBUS_2_06, &S2DEX2_XBUS_2_08,
        &L3DEX2_FIFO_2_05, &L3DEX2_FIFO_2_08,
    };
    // Each call returns a reference to the same vector, so callers may compare instance pointers
    // obtained from different calls for identity.
    return instances;
}

// Rows for text segments, ordered by leading number and built once on the first call. A row may
// name several instances when the text cannot tell them apart; the data table then has to separate
// them. An instance may also have several rows, one for each known text.
const std::vector<GBISegment> &builtInTextSegments() {
    // Rows with the same leading number stay separate even while they all hold
    // UnmeasuredSegmentHash, because each stands for a different expected hash. Until it is filled
    // in, such a row cannot be told from its neighbours: S2D and S2D_A, for instance, have
    // identical first two values. Merging them would instead state that the two variants have the
    // same text. Replacing the placeholder in one row leaves the others untouched.
    static const std::vector<GBISegment> rows = {
        {0x0EA0, UnmeasuredSegmentHash, {&S2D}},
        {0x0EA0, UnmeasuredSegmentHash, {&S2D_A}},
        {0x0ED0, UnmeasuredSegmentHash, {&S2D_FIFO}},
        {0x0ED0, UnmeasuredSegmentHash, {&S2D_FIFO_A}},
        {0x0F68, UnmeasuredSegmentHash, {&L3DEX_1_00}},
        {0x0FA8, UnmeasuredSegmentHash, {&L3D_BC}},
        {0x0FF0, UnmeasuredSegmentHash, {&L3DEX_1_21, &L3DEX_1_23_A}},
        {0x0FF0, UnmeasuredSegmentHash, {&L3DEX_1_23}},
        {0x1000, 0x748B4244A299527EULL, {&F3DLX2_XBUS_2_08_REJ}},
        {0x10B0, UnmeasuredSegmentHash, {&ZSORTP_0_33}},
        {0x1188, UnmeasuredSegmentHash, {&F3DLX2_FIFO_2_03_REJ}},
        {0x1188, UnmeasuredSegmentHash, {&F3DFLX2_FIFO_2_03F_REJ}},
        {0x1188, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_05_REJ, &F3DEX2_FIFO_2_06_REJ}},
        {0x1188, UnmeasuredSegmentHash, {&F3DLX2_FIFO_2_05_REJ, &F3DLX2_FIFO_2_06_REJ}},
        {0x1188, UnmeasuredSegmentHash, {&F3DAM2_FIFO_2_05}},
        {0x1188, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_08_REJ}},
        {0x1188, UnmeasuredSegmentHash, {&F3DLX2_FIFO_2_08_REJ}},
        {0x1190, UnmeasuredSegmentHash, {&L3DEX2_FIFO_2_05}},
        {0x1190, UnmeasuredSegmentHash, {&L3DEX2_FIFO_ACCLAIM}},
        {0x1190, UnmeasuredSegmentHash, {&L3DEX2_FIFO_2_08}},
        {0x1198, UnmeasuredSegmentHash, {&F3DLX2_XBUS_2_07_REJ}},
        {0x1198, 0xD5E0AABE069BA75CULL, {&F3DLX2_XBUS_2_08_REJ}},
        {0x1198, 0xF351A76CBDD050FCULL, {&F3DLX2_XBUS_2_08_REJ}},
        {0x1230, UnmeasuredSegmentHash, {&F3DLP_0_96_REJ}},
        {0x1370, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_03}},
        {0x1370, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_03}},
        {0x1378, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_08_CRUISN}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_04}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_04H}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_05}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_06}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_07}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_08}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_04}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_05}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_ACCLAIM}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_06}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_07}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_08}},
        {0x1390, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_08H}},
        {0x1390, UnmeasuredSegmentHash, {&F3DZEX2_NON_FIFO_2_06H}},
        {0x13A0, UnmeasuredSegmentHash, {&F3DEX_0_96, &F3DEX_1_00}},
        {0x13A0, UnmeasuredSegmentHash, {&F3DEX2_XBUS_2_05}},
        {0x13A0, UnmeasuredSegmentHash, {&F3DEX2_XBUS_2_07}},
        {0x13A0, 0xA7B96A2FC8C94E60ULL, {&F3DEX2_XBUS_2_08}},
        {0x13A0, 0x60BF253FA40991C0ULL, {&F3DEX2_XBUS_2_08}},
        {0x13A0, 0xB68BA59E10265690ULL, {&F3DEX2_XBUS_2_08}},
        {0x13A0, UnmeasuredSegmentHash, {&F3DEX2_NON_XBUS_2_06}},
        {0x13A0, UnmeasuredSegmentHash, {&F3DEX2_NON_XBUS_2_08}},
        {0x13C0, UnmeasuredSegmentHash, {&F3DEX_NON_0_96, &F3DEX_NON_1_00}},
        {0x13C8, UnmeasuredSegmentHash, {&F3DLP_1_21_REJ}},
        {0x13C8, UnmeasuredSegmentHash, {&F3DLP_1_23_REJ}},
        {0x13D0, UnmeasuredSegmentHash, {&F3DLX_1_21_REJ}},
        {0x13D0, UnmeasuredSegmentHash, {&F3DLX_1_23_REJ}},
        {0x13D0, UnmeasuredSegmentHash, {&F3DLX_1_23_REJ_A}},
        {0x13E0, UnmeasuredSegmentHash, {&F3DEX_0_95}},
        {0x13E8, UnmeasuredSegmentHash, {&F3DLX_NON_1_00}},
        {0x13F8, UnmeasuredSegmentHash, {&F3D_NON_SDK_UNKNOWN_D}},
        {0x13F8, UnmeasuredSegmentHash, {&F3D_SM64_FINAL, &F3D_FIFO_SDK_F, &F3D_FB}},
        {0x1400, UnmeasuredSegmentHash, {&F3D_SDK_F, &F3D_SDK_UNKNOWN_G, &F3D_SDK_UNKNOWN_H}},
        {0x1400, UnmeasuredSegmentHash, {&F3D_HOCKEY}},
        {0x1408, 0x9C0926F5E466BE70ULL, {&F3D_SDK_E}},
        {0x1408, UnmeasuredSegmentHash, {&F3D_FIFO_SDK_E}},
        {0x1408, UnmeasuredSegmentHash, {&F3D_SM64}},
        {0x1410, UnmeasuredSegmentHash, {&F3DLX_0_95}},
        {0x1418, UnmeasuredSegmentHash, {&F3D_NON_SDK_UNKNOWN_G}},
        {0x1418, UnmeasuredSegmentHash, {&F3D_BC}},
        {0x1418, UnmeasuredSegmentHash, {&F3D_PD}},
        {0x1420, UnmeasuredSegmentHash, {&F3D_GOLDEN}},
        {0x1428, UnmeasuredSegmentHash, {&F3D_NON_SDK_E}},
        {0x1428, UnmeasuredSegmentHash, {&F3D_NON_FIFO_SDK_E}},
        {0x1430, UnmeasuredSegmentHash, {&F3D_WAVE}},
        {0x1430, UnmeasuredSegmentHash, {&F3DEX_1_21, &F3DEX_1_23_A}},
        {0x1430, UnmeasuredSegmentHash, {&F3DEX_1_21_A}},
        {0x1430, UnmeasuredSegmentHash, {&F3DLX_1_21, &F3DLX_1_23_A}},
        {0x1430, UnmeasuredSegmentHash, {&F3DLX_1_22}},
        {0x1430, UnmeasuredSegmentHash, {&F3DEX_1_23}},
        {0x1430, UnmeasuredSegmentHash, {&F3DLX_1_23}},
        {0x1430, UnmeasuredSegmentHash, {&F3DTEXA_1_23}},
        {0x1430, UnmeasuredSegmentHash, {&F3DEX_NON_1_21, &F3DEX_NON_1_22, &F3DEX_NON_1_23_A}},
        {0x1430, UnmeasuredSegmentHash, {&F3DEX_NON_1_21_A}},
        {0x1430, UnmeasuredSegmentHash, {&F3DLX_NON_1_21, &F3DLX_NON_1_23_A}},
        {0x1430, UnmeasuredSegmentHash, {&F3DEX_NON_1_23}},
        {0x1430, UnmeasuredSegmentHash, {&F3DLX_NON_1_23}},
        {0x14B0, UnmeasuredSegmentHash, {&F3DEX_NON_1_22_A}},
        {0x1630, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_08_PL}},
        {0x1630, UnmeasuredSegmentHash, {&F3DZEX2_NON_FIFO_2_08I}},
        {0x1630, UnmeasuredSegmentHash, {&F3DZEX2_NON_FIFO_2_08J}},
        {0x17E0, UnmeasuredSegmentHash, {&S2DEX_1_03}},
        {0x17E0, UnmeasuredSegmentHash, {&S2DEX_1_05}},
        {0x17E0, UnmeasuredSegmentHash, {&S2DEX_1_06}},
        {0x17E0, UnmeasuredSegmentHash, {&S2DEX_1_07}},
        {0x18C0, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_04}},
        {0x18C0, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_05, &S2DEX2_FIFO_2_06, &S2DEX2_FIFO_2_07}},
        {0x18C0, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_05_SAFE}},
        {0x18C0, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_08}},
        {0x18D0, UnmeasuredSegmentHash, {&S2DEX2_XBUS_2_06}},
        {0x18D0, UnmeasuredSegmentHash, {&S2DEX2_XBUS_2_08}},
    };
    // The candidate pointers in these rows are the same addresses that builtInGBIInstances
    // returns, so a match here can be compared directly with an entry of that list or with a data
    // row's candidates.
    return rows;
}

// The counterpart for data segments, also ordered by leading number and built once. Its leading
// numbers discriminate far less than those of the text table: 0x0800 covers every F3D, F3DEX and
// L3DEX variant, so most of the decision rests on the hash.
const std::vector<GBISegment> &builtInDataSegments() {
    // Grouping here is independent of the text table and often the opposite. F3D_SM64 and
    // F3D_FIFO_SDK_E share a row here but not there, while F3D_SDK_F, F3D_SDK_UNKNOWN_G and
    // F3D_SDK_UNKNOWN_H share one there but not here. When rows are merged or split, a pair that
    // shares a row in one table must stay apart in the other, or the two variants can no longer be
    // distinguished.
    static const std::vector<GBISegment> rows = {
        {0x0390, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_04}},
        {0x0390, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_05}},
        {0x0390, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_06}},
        {0x0390, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_07}},
        {0x0390, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_05_SAFE}},
        {0x0390, UnmeasuredSegmentHash, {&S2DEX2_FIFO_2_08}},
        {0x0390, UnmeasuredSegmentHash, {&S2DEX2_XBUS_2_06}},
        {0x0390, UnmeasuredSegmentHash, {&S2DEX2_XBUS_2_08}},
        {0x03B0, UnmeasuredSegmentHash, {&F3DFLX2_FIFO_2_03F_REJ}},
        {0x03C0, UnmeasuredSegmentHash, {&S2DEX_1_03}},
        {0x03C0, UnmeasuredSegmentHash, {&S2DEX_1_05}},
        {0x03C0, UnmeasuredSegmentHash, {&S2DEX_1_06}},
        {0x03C0, UnmeasuredSegmentHash, {&S2DEX_1_07}},
        {0x03F0, UnmeasuredSegmentHash, {&L3DEX2_FIFO_2_05}},
        {0x03F0, UnmeasuredSegmentHash, {&L3DEX2_FIFO_ACCLAIM}},
        {0x03F0, UnmeasuredSegmentHash, {&L3DEX2_FIFO_2_08}},
        {0x0400, UnmeasuredSegmentHash, {&ZSORTP_0_33}},
        {0x0410, UnmeasuredSegmentHash, {&F3DLX2_FIFO_2_03_REJ}},
        {0x0410, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_05_REJ}},
        {0x0410, UnmeasuredSegmentHash, {&F3DLX2_FIFO_2_05_REJ}},
        {0x0410, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_06_REJ}},
        {0x0410, UnmeasuredSegmentHash, {&F3DLX2_FIFO_2_06_REJ}},
        {0x0410, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_08_REJ}},
        {0x0410, UnmeasuredSegmentHash, {&F3DLX2_FIFO_2_08_REJ}},
        {0x0410, UnmeasuredSegmentHash, {&F3DLX2_XBUS_2_07_REJ}},
        {0x0410, 0x2869DC3116DEA560ULL, {&F3DLX2_XBUS_2_08_REJ}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_03}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_04}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_04H}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_05}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_06}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_07}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_08}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_08_PL}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_XBUS_2_05}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_XBUS_2_07}},
        {0x0420, 0x5FB335C8CDF86F48ULL, {&F3DEX2_XBUS_2_08}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_03}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_04}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_05}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_06}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_07}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_08}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_2_08H}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_XBUS_2_06}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_XBUS_2_08}},
        {0x0420, 0xE49057B911FDCAFAULL, {&F3DLX2_XBUS_2_08_REJ}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_FIFO_2_08_CRUISN}},
        {0x0420, UnmeasuredSegmentHash, {&F3DEX2_NON_FIFO_ACCLAIM}},
        {0x0420, UnmeasuredSegmentHash, {&F3DZEX2_NON_FIFO_2_06H}},
        {0x0420, UnmeasuredSegmentHash, {&F3DZEX2_NON_FIFO_2_08I}},
        {0x0420, UnmeasuredSegmentHash, {&F3DZEX2_NON_FIFO_2_08J}},
        {0x0430, UnmeasuredSegmentHash, {&F3DAM2_FIFO_2_05}},
        {0x0800, 0xEEB10D73400213B3ULL, {&F3D_SDK_E}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_SDK_F}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_SDK_UNKNOWN_G}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_SDK_UNKNOWN_H}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_SM64, &F3D_FIFO_SDK_E}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_NON_SDK_E}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_NON_SDK_UNKNOWN_G}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_NON_FIFO_SDK_E}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_BC}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_SM64_FINAL}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_FIFO_SDK_F}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_FB}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_HOCKEY}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_GOLDEN}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_PD}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_WAVE}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_0_95}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_0_95}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_0_96}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_1_00}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLP_0_96_REJ}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_1_21, &F3DEX_1_21_A}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_1_23_A}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_1_21}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_1_23_A}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_1_21_REJ}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLP_1_21_REJ}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_1_22}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_1_23}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_1_23}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_1_23_REJ}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_1_23_REJ_A}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLP_1_23_REJ}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_NON_0_96}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_NON_1_00}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_NON_1_00}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_NON_1_21, &F3DEX_NON_1_21_A}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_NON_1_22}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_NON_1_23_A}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_NON_1_21}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_NON_1_23_A}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_NON_1_22_A}},
        {0x0800, UnmeasuredSegmentHash, {&F3DEX_NON_1_23}},
        {0x0800, UnmeasuredSegmentHash, {&F3DLX_NON_1_23}},
        {0x0800, UnmeasuredSegmentHash, {&F3D_NON_SDK_UNKNOWN_D}},
        {0x0800, UnmeasuredSegmentHash, {&F3DTEXA_1_23}},
        {0x0800, UnmeasuredSegmentHash, {&L3D_BC}},
        {0x0800, UnmeasuredSegmentHash, {&L3DEX_1_00}},
        {0x0800, UnmeasuredSegmentHash, {&L3DEX_1_21}},
        {0x0800, UnmeasuredSegmentHash, {&L3DEX_1_23_A}},
        {0x0800, UnmeasuredSegmentHash, {&L3DEX_1_23}},
        {0x0FC0, UnmeasuredSegmentHash, {&S2D, &S2D_A}},
        {0x0FC0, UnmeasuredSegmentHash, {&S2D_FIFO, &S2D_FIFO_A}},
    };
    // Only four of these rows hold a measured hash, and they name the same three instances as the
    // measured text rows: F3DLX2_XBUS_2_08_REJ (twice), F3DEX2_XBUS_2_08 and F3D_SDK_E. Those are
    // the variants for which both halves of an identification are filled in.
    return rows;
}

} // namespace Lumir
