-- Template of the project (bid) database: db/bid.sdb is built from this file.
--
-- Every project database is a copy of the template, so the template holds
-- every table, view and template row the workbench and the bid composer use.
--
-- Working rows and their two names. The working tables carry the ZT_ prefix
-- and hold the rows; the names without prefix are views over them with
-- INSTEAD OF triggers, so a row written through one name is read through the
-- other at once. The ZT_ tables are the real ones because the checks and the
-- reports address their rows by ROWID; a view has no ROWID of its own, so
-- ROWID must be asked of the ZT_ name. "SELECT *" through a view keeps the
-- column order of its table, so whole-row copies between the families work
-- through either name.
--
-- Each table's key (ID, XMID, ZYID, ZMID, HLID) is its INTEGER PRIMARY KEY:
-- rows inserted without one get the next number, and the view triggers find
-- the working row by it.
--
-- Families: ZT_ working, Y_ staging, K_ generator snapshot, M_ tender
-- snapshot. All four have the same columns in the same order (whole rows
-- move between them with "SELECT *"), column types and keys included.
-- Column types follow the kinds of the interchange layouts: counters and
-- kinds INTEGER, amounts REAL, codes and names TEXT; SQLite keeps any text
-- that does not convert. XH of ZYXX, ZYFYB, ZYFYMXB, FBFXQD and CJHZB holds
-- the documents' own numbers and codes ("001", "2.1", "04130141"), so it is
-- TEXT there: an INTEGER column would turn "001" into 1. Version 2 of the
-- template made it so; older databases are brought up to date when opened.

PRAGMA user_version = 2;

-- Working project tables (the real rows).
-- @family-begin: the build repeats every table between these markers for the
-- staging (Y_), generator snapshot (K_) and tender snapshot (M_) families,
-- with ZT_ replaced by the family prefix (db/expand_schema.py).
CREATE TABLE ZT_BDXX (
  ID INTEGER PRIMARY KEY,
  BDMC TEXT,
  ZBR TEXT,
  ZBDL TEXT,
  ZBDLID TEXT,
  TBR TEXT,
  TBFR TEXT,
  TBRID TEXT,
  BZRQ TEXT,
  XMZJ REAL,
  ZBDW TEXT,
  ZBSL REAL,
  BBH TEXT,
  RJID TEXT,
  RJBB TEXT,
  BZ TEXT,
  GUID TEXT,
  BXH TEXT,
  BMGYSXH TEXT,
  WJLX INTEGER,
  TBZLMLXH TEXT,
  YSSJWJ TEXT,
  XMLWJ TEXT,
  BJBZ INTEGER,
  KHDBBH TEXT,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT,
  YSKHDZIP TEXT,
  AQWMSGF REAL,
  AQWMSGFXX REAL,
  JSMS INTEGER,
  XMBH TEXT
);
CREATE TABLE ZT_BDXX_BCB (
  ID INTEGER PRIMARY KEY,
  GUID TEXT,
  WJLX INTEGER,
  SXH INTEGER,
  MC TEXT,
  NR TEXT,
  ZBR TEXT,
  ZJZXR TEXT,
  ZBFDDB TEXT,
  ZJZXFDDB TEXT,
  BZR TEXT,
  BZRQ TEXT,
  FHR TEXT,
  FHRQ TEXT,
  TBR TEXT,
  TBZJ REAL,
  XMJL TEXT,
  GQ INTEGER,
  TBBZJ REAL,
  ZLCN TEXT,
  DBLX INTEGER,
  KZJZJ REAL,
  FBFXHJ REAL,
  CSXMHJ REAL,
  QTXMHJ REAL,
  GF REAL,
  SJ REAL,
  AQWMSGF REAL,
  ZLJE REAL,
  ZGJ REAL,
  ZYGCZG REAL,
  ZCXTZHJ REAL,
  JMSH TEXT,
  YPXLH TEXT,
  CPU TEXT,
  MAC TEXT,
  RJTGS TEXT,
  RJMC TEXT,
  RJBB TEXT,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT
);
CREATE TABLE ZT_XMXX (
  XH INTEGER,
  XMID INTEGER PRIMARY KEY,
  XMMC TEXT,
  XMZJ REAL,
  ZBDW TEXT,
  ZBSL REAL,
  BZ TEXT,
  GUID TEXT,
  BDXXID TEXT,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT,
  FBFXHJ REAL,
  QTXMCSHJ REAL,
  QTXMHJ REAL,
  GF REAL,
  SJ REAL,
  AQWMSGF REAL,
  ZGJ REAL
);
CREATE TABLE ZT_ZYXX (
  XH TEXT,
  XMID INTEGER,
  ZYID INTEGER PRIMARY KEY,
  ZYMC TEXT,
  ZYDM TEXT,
  BZSM TEXT,
  ZYZJ REAL,
  ZBDW TEXT,
  ZBSL REAL,
  JJZB REAL,
  DEMC TEXT,
  QFLB TEXT,
  QDJSGZ TEXT,
  QDRGF REAL,
  QDCLF REAL,
  QDJXF REAL,
  QDGLF REAL,
  QDLR REAL,
  QDGF REAL,
  QDSJ REAL,
  FBFXQD REAL,
  CSXMQD REAL,
  JSCSHJ REAL,
  ZZCSHJ REAL,
  QTXMQD REAL,
  JGCLF REAL,
  ZHGR REAL,
  DEGR REAL,
  FXGR REAL,
  RGCJ REAL,
  CLCJ REAL,
  JXCJ REAL,
  DEZJF REAL,
  DERGF REAL,
  DECLF REAL,
  DEJXF REAL,
  DEGLF REAL,
  DELR REAL,
  CSRGF REAL,
  CSCLF REAL,
  CSJXF REAL,
  CSGLF REAL,
  CSLR REAL,
  CSZHGR REAL,
  CSDEGR REAL,
  CSFXGR REAL,
  SPHNTL REAL,
  BSHNTL REAL,
  WJJC REAL,
  SBF REAL,
  ZLJEHJ REAL,
  CLZGJHJ REAL,
  ZYZGJHJ REAL,
  JRGHJ REAL,
  ZCBFWFHJ REAL,
  AQWMFHJ REAL,
  GUID TEXT,
  SXH INTEGER,
  BXH TEXT,
  BMGYSXH TEXT,
  WJLX INTEGER,
  DXGCID TEXT,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT,
  XMLWJ TEXT,
  JMSH TEXT,
  YPXLH TEXT,
  MAC TEXT,
  CPU TEXT
);
CREATE TABLE ZT_ZYFYB (
  ID INTEGER PRIMARY KEY,
  XH TEXT,
  ZYID INTEGER,
  FYLB INTEGER,
  FYBM TEXT,
  FYMC TEXT,
  JFJS TEXT,
  JFXS REAL,
  JE REAL,
  ZMID INTEGER,
  BZ TEXT,
  GUID TEXT,
  BJBZ INTEGER,
  SXH INTEGER,
  JSJSJE REAL,
  CLZGJ REAL,
  FLTBBZ TEXT,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT
);
CREATE TABLE ZT_ZYFYMXB (
  ID INTEGER PRIMARY KEY,
  XH TEXT,
  ZYID INTEGER,
  FYLB INTEGER,
  FYBM TEXT,
  MC TEXT,
  DW TEXT,
  SL REAL,
  DJ REAL,
  JE REAL,
  BZ TEXT,
  GUID TEXT,
  BJBZ INTEGER,
  SXH INTEGER,
  FGUID TEXT,
  FJD TEXT,
  LB INTEGER,
  NR TEXT,
  JS TEXT,
  Z_SJLB INTEGER,
  TZFL REAL,
  TZJE REAL,
  TZFL2 REAL,
  FL2 REAL,
  BJRHJBZ INTEGER,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT
);
CREATE TABLE ZT_FBFXQD (
  ZMID INTEGER PRIMARY KEY,
  ZYID INTEGER,
  XH TEXT,
  SJLB INTEGER,
  XMBM TEXT,
  DEBH TEXT,
  XMMC TEXT,
  JLDW TEXT,
  GCSL REAL,
  JSGZ TEXT,
  QDZHDJ REAL,
  DEZHDJ REAL,
  HJ REAL,
  QDRGF REAL,
  QDCLF REAL,
  QDJXF REAL,
  QDGLF REAL,
  QDLR REAL,
  DERGF REAL,
  DECLF REAL,
  DEJXF REAL,
  DEGLF REAL,
  DELR REAL,
  RGC REAL,
  CLC REAL,
  JXC REAL,
  ZHGR REAL,
  WJJC REAL,
  SBF REAL,
  HSS TEXT,
  BZ TEXT,
  GUID TEXT,
  XMTZ TEXT,
  ZGJ REAL,
  BJBZ INTEGER,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT,
  SXH INTEGER,
  FGUID TEXT,
  FJD TEXT,
  QDQTF REAL,
  SFCZ INTEGER,
  ZCFDJ REAL,
  HL REAL,
  RGFHJ REAL,
  CLFHJ REAL,
  JXFHJ REAL,
  GLFHJ REAL,
  LRHJ REAL,
  FXFDJ REAL,
  FXFHJ REAL,
  CBJ REAL,
  SSDWGC TEXT,
  LY INTEGER,
  ZGXJ REAL
);
CREATE TABLE ZT_HLB (
  HLID INTEGER PRIMARY KEY,
  ZMID INTEGER,
  XH INTEGER,
  CJBH TEXT,
  CJMC TEXT,
  GG TEXT,
  DW TEXT,
  HL REAL,
  YSJ REAL,
  SCJ REAL,
  CJLB INTEGER,
  PBLB TEXT,
  SPLB INTEGER,
  BZ TEXT,
  ZGBJ INTEGER,
  GUID TEXT,
  FGUID TEXT,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT
);
CREATE TABLE ZT_MXB (
  ID INTEGER PRIMARY KEY,
  HLID INTEGER,
  XH INTEGER,
  CJBH TEXT,
  CJMC TEXT,
  GG TEXT,
  DW TEXT,
  HL REAL,
  YSJ REAL,
  SCJ REAL,
  CJLB INTEGER,
  GUID TEXT,
  HLBID TEXT,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT
);
CREATE TABLE ZT_CJHZB (
  ID INTEGER PRIMARY KEY,
  ZYID INTEGER,
  XH TEXT,
  CJBH TEXT,
  CJMC TEXT,
  GG TEXT,
  HL REAL,
  DW TEXT,
  YSJ REAL,
  SCJ REAL,
  CJLB INTEGER,
  PBLB TEXT,
  SPLB INTEGER,
  JGBJ INTEGER,
  BZ TEXT,
  ZGBJ INTEGER,
  GUID TEXT,
  ZYCL INTEGER,
  BJBZ INTEGER,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT,
  SXH INTEGER,
  SFCZ INTEGER,
  SCJHJ REAL,
  HJ REAL,
  CD TEXT,
  CJ TEXT,
  JHFS TEXT,
  SDDD TEXT,
  GLRCJBH TEXT,
  PP TEXT,
  ZLDJ TEXT,
  PSCL INTEGER
);
CREATE TABLE ZT_QTXMQD (
  ID INTEGER PRIMARY KEY,
  ZYID INTEGER,
  XH INTEGER,
  XMMC TEXT,
  JLDW TEXT,
  JSS TEXT,
  SL REAL,
  ZHDJ REAL,
  HJ REAL,
  FYLB INTEGER,
  BJ INTEGER,
  GUID TEXT,
  BJBZ INTEGER,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT
);
CREATE TABLE ZT_QTXX (
  ID INTEGER PRIMARY KEY,
  ZYID INTEGER,
  LB INTEGER,
  WJMC TEXT,
  TXT TEXT,
  BIN BLOB,
  GUID TEXT,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT,
  DXGCID TEXT
);
CREATE TABLE ZT_XMTZB (
  ID INTEGER PRIMARY KEY,
  TZJB INTEGER,
  TZID INTEGER,
  TZMC TEXT,
  TZ TEXT
);
-- @family-end Y_ K_ M_

-- Lookups the tree, the pages, the checks and the generators make by parent key.
CREATE INDEX ZT_XMXX_GUID ON ZT_XMXX(GUID);
CREATE INDEX ZT_ZYXX_XMID ON ZT_ZYXX(XMID);
-- The interface-file merges find a unit's fee summary rows by kind, by
-- trimmed name and by code, once per row of the file.
CREATE INDEX ZT_ZYFYB_ZYID ON ZT_ZYFYB(ZYID, FYLB, trim(FYMC));
CREATE INDEX ZT_ZYFYB_NAME ON ZT_ZYFYB(ZYID, trim(FYMC));
CREATE INDEX ZT_ZYFYB_BZ ON ZT_ZYFYB(ZYID, BZ);
CREATE INDEX ZT_ZYFYMXB_ZYID ON ZT_ZYFYMXB(ZYID, FYLB);
CREATE INDEX ZT_FBFXQD_ZYID ON ZT_FBFXQD(ZYID, SJLB, XMBM);
CREATE INDEX ZT_FBFXQD_FGUID ON ZT_FBFXQD(FGUID);
CREATE INDEX ZT_HLB_ZMID ON ZT_HLB(ZMID);
CREATE INDEX ZT_HLB_FGUID ON ZT_HLB(FGUID);
CREATE INDEX ZT_MXB_HLID ON ZT_MXB(HLID);
CREATE INDEX ZT_CJHZB_ZYID ON ZT_CJHZB(ZYID, CJBH);
CREATE INDEX ZT_QTXMQD_ZYID ON ZT_QTXMQD(ZYID);
CREATE INDEX ZT_QTXX_ZYID ON ZT_QTXX(ZYID);
-- The checks pair working rows with the tender snapshot by these keys, from
-- either side; without them each row would scan the other table.
CREATE INDEX M_FBFXQD_ZYID ON M_FBFXQD(ZYID, SJLB, XMBM);
CREATE INDEX M_ZYFYMXB_ZYID ON M_ZYFYMXB(ZYID, FYLB);
CREATE INDEX M_CJHZB_ZYID ON M_CJHZB(ZYID, CJBH);
-- The rest of the tender snapshot and the staging of an imported interface
-- file, looked up by the same keys (the merges pair staged rows with the
-- working ones). A database made before gets the missing ones when opened.
CREATE INDEX M_ZYXX_XMID ON M_ZYXX(XMID);
CREATE INDEX M_ZYFYB_ZYID ON M_ZYFYB(ZYID, BZ);
CREATE INDEX M_HLB_ZMID ON M_HLB(ZMID);
CREATE INDEX M_QTXMQD_ZYID ON M_QTXMQD(ZYID);
CREATE INDEX Y_XMXX_GUID ON Y_XMXX(GUID);
CREATE INDEX Y_ZYXX_XMID ON Y_ZYXX(XMID);
CREATE INDEX Y_ZYFYB_ZYID ON Y_ZYFYB(ZYID);
CREATE INDEX Y_ZYFYMXB_ZYID ON Y_ZYFYMXB(ZYID, FYLB);
CREATE INDEX Y_FBFXQD_ZYID ON Y_FBFXQD(ZYID, SJLB, XMBM);
CREATE INDEX Y_FBFXQD_FGUID ON Y_FBFXQD(FGUID);
CREATE INDEX Y_HLB_ZMID ON Y_HLB(ZMID);
CREATE INDEX Y_HLB_FGUID ON Y_HLB(FGUID);
CREATE INDEX Y_MXB_HLID ON Y_MXB(HLID);
CREATE INDEX Y_CJHZB_ZYID ON Y_CJHZB(ZYID, CJBH);
CREATE INDEX Y_QTXMQD_ZYID ON Y_QTXMQD(ZYID);
CREATE INDEX Y_QTXX_ZYID ON Y_QTXX(ZYID);

-- The unprefixed names: views over the ZT_ tables. Each write goes to the
-- working row with the same key, so both names always see the same rows.
-- @views BDXX XMXX ZYXX ZYFYB ZYFYMXB FBFXQD HLB MXB CJHZB QTXMQD QTXX XMTZB

-- Exchange-standard header written by the new-project dialog.
CREATE TABLE TS_BIAODUAN (
  ID INTEGER PRIMARY KEY,
  BZBBH TEXT,
  BZMC TEXT,
  XMBH TEXT,
  XMMC TEXT,
  JSDW TEXT,
  WJLX INTEGER,
  JSMS INTEGER
);
CREATE TABLE TS_ZBXX (
  ID INTEGER PRIMARY KEY,
  ZBR TEXT,
  ZJZXR TEXT,
  ZBFDDB TEXT,
  ZJZXFDDB TEXT,
  BZR TEXT,
  BZRQ TEXT,
  FHR TEXT,
  FHRQ TEXT,
  RJTGS TEXT,
  RJMC TEXT,
  RJBB TEXT
);

-- Sections of the zip interface file that have no project column, kept for the
-- re-export. Appended by every import, never cleared. OWNER names the element
-- the row hangs under ("XM" + XMID, "ZY" + ZYID, "ZM" + ZMID), FGUID the
-- enclosing item of a nested item, XH the order among its siblings.
CREATE TABLE X_ChargeItem (
  ID INTEGER PRIMARY KEY,
  GUID TEXT,
  FGUID TEXT,
  OWNER TEXT,
  ZYID INTEGER,
  TABLENAME TEXT,
  XH INTEGER,
  CalcVariable TEXT,
  Code TEXT,
  Name TEXT,
  CalcBasis TEXT,
  Formula TEXT,
  Rate TEXT,
  Decimal TEXT,
  KindCode TEXT,
  Total TEXT,
  Remark TEXT
);
CREATE TABLE X_AttrInfoItem (
  ID INTEGER PRIMARY KEY,
  GUID TEXT,
  FGUID TEXT,
  OWNER TEXT,
  ZYID INTEGER,
  XH INTEGER,
  Code TEXT,
  Name TEXT,
  Value TEXT,
  Remark TEXT
);
CREATE TABLE X_AddiInfoItem (
  ID INTEGER PRIMARY KEY,
  GUID TEXT,
  FGUID TEXT,
  OWNER TEXT,
  ZYID INTEGER,
  XH INTEGER,
  Code TEXT,
  Name TEXT,
  Value TEXT,
  Remark TEXT
);
CREATE TABLE X_Costs (
  ID INTEGER PRIMARY KEY,
  GUID TEXT,
  OWNER TEXT,
  ZYID INTEGER,
  ZMID INTEGER,
  Labor TEXT,
  Material TEXT,
  MainMaterial TEXT,
  Equipment TEXT,
  MainMaterialEquipment TEXT,
  Machine TEXT,
  Overhead TEXT,
  RiskRate TEXT,
  Preliminaries TEXT,
  Safe TEXT,
  OtherPreliminaries TEXT,
  StatutoryFees TEXT,
  Tax TEXT,
  Profit TEXT,
  Appraisal TEXT,
  LaborQuantity TEXT
);
CREATE TABLE X_PriceCost (
  ID INTEGER PRIMARY KEY,
  GUID TEXT,
  OWNER TEXT,
  ZYID INTEGER,
  ZMID INTEGER,
  Labor TEXT,
  BaseLabor TEXT,
  Material TEXT,
  BaseMaterial TEXT,
  MainMaterial TEXT,
  Equipment TEXT,
  MainMaterialEquipment TEXT,
  Machine TEXT,
  BaseMachine TEXT,
  Overhead TEXT,
  BaseOverhead TEXT,
  RiskRate TEXT,
  Preliminaries TEXT,
  Safe TEXT,
  BaseSafe TEXT,
  OtherPreliminaries TEXT,
  BaseOtherPreliminaries TEXT,
  StatutoryFees TEXT,
  BaseStatutoryFees TEXT,
  Tax TEXT,
  Profit TEXT,
  BaseProfit TEXT,
  Appraisal TEXT,
  LaborQuantity TEXT,
  BaseLaborQuantity TEXT
);

-- Findings of the last check run; the result view reads them with their ROWID.
CREATE TABLE JYJG (
  BDID INTEGER,
  XMID INTEGER,
  XMMC TEXT,
  ZYID INTEGER,
  ZYMC TEXT,
  JYLB INTEGER,
  BQXH INTEGER,
  JLROWID INTEGER,
  BQMC TEXT,
  LX TEXT,
  HH TEXT,
  BM TEXT,
  MC TEXT,
  TBZ,
  JSZ,
  CWLB INTEGER
);

-- Catalogue mapping of an interface-file import: one row per node of the
-- project's own tree and the node of the file it is paired with.
CREATE TABLE MLDY (
  LB INTEGER,
  ID INTEGER,
  PID TEXT,
  NID TEXT,
  NName TEXT,
  DYID INTEGER,
  DYBZ TEXT
);

-- Prepared rows of a new unit project, one set per LX:
--   -1 fee summary, 2008 norms      -2 fee details, 2008 norms
--   -3 fee summary, other norms     -102 / -103 fee summary of the
--                                   templates TSDTMB01 / TSDTMB02
CREATE TABLE DWGCXXHZ (
  ID INTEGER PRIMARY KEY,
  LX INTEGER,
  ZYID INTEGER,
  JLXH INTEGER,
  LB INTEGER,
  XH INTEGER,
  FYLB INTEGER,
  FYBM TEXT,
  FYMC TEXT,
  JFJS TEXT,
  JFXS REAL,
  BZ TEXT,
  FLTBBZ TEXT,
  BJBZ INTEGER,
  BZ1 INTEGER,
  BZ2 REAL,
  BZ3 TEXT,
  BZ4 TEXT,
  BZ5 TEXT,
  BZ6 TEXT,
  BZ7 TEXT
);

-- Fee summary of a unit project. BZ carries the code that the totals of the
-- unit project and the checks pair with (FBFX, CSXM, JSCS, QDAWF, QTXM, GF,
-- SJ, GCZJ, and the cost parts of the bill items (_10) and of the technical
-- measures (_22)). JFJS is the base written with those codes.
CREATE TEMP TABLE fee_rows (XH INTEGER, FYLB INTEGER, FYBM TEXT, FYMC TEXT, JFJS TEXT, BZ TEXT);
INSERT INTO fee_rows VALUES
  (1, 10, '1', '分部分项工程费', 'FBFX', 'FBFX'),
  (2, 10, '1.1', '其中：人工费', 'RGF_10', 'RGF_10'),
  (3, 10, '1.2', '其中：材料费', 'CLF_10', 'CLF_10'),
  (4, 10, '1.3', '其中：机械费', 'JXF_10', 'JXF_10'),
  (5, 10, '1.4', '其中：管理费', 'GLF_10', 'GLF_10'),
  (6, 10, '1.5', '其中：利润', 'LR_10', 'LR_10'),
  (7, 10, '1.6', '其中：综合工日', 'ZHGR_10', 'ZHGR_10'),
  (8, 20, '2', '措施项目费', 'JSCS+ZZCS', 'CSXM'),
  (9, 22, '2.1', '技术措施费', 'JSCS', 'JSCS'),
  (10, 22, '2.1.1', '其中：人工费', 'RGF_22', 'RGF_22'),
  (11, 22, '2.1.2', '其中：材料费', 'CLF_22', 'CLF_22'),
  (12, 22, '2.1.3', '其中：机械费', 'JXF_22', 'JXF_22'),
  (13, 22, '2.1.4', '其中：管理费', 'GLF_22', 'GLF_22'),
  (14, 22, '2.1.5', '其中：利润', 'LR_22', 'LR_22'),
  (15, 22, '2.1.6', '其中：综合工日', 'ZHGR_22', 'ZHGR_22'),
  (16, 21, '2.2', '组织措施费', 'ZZCS', 'ZZCS'),
  (17, 21, '2.2.1', '其中：安全文明施工费', 'QDAWF', 'QDAWF'),
  (18, 30, '3', '其他项目费', 'QTXM', 'QTXM'),
  (19, 33, '3.1', '其中：计日工', 'JRG', 'JRG'),
  (20, 41, '4', '规费', 'GF', 'GF'),
  (21, 51, '5', '税金', 'FBFX+CSXM+QTXM+GF', 'SJ'),
  (22, 60, '6', '工程造价', 'FBFX+CSXM+QTXM+GF+SJ', 'GCZJ');

-- 2008 norms: business tax; the other editions: value-added tax.
INSERT INTO DWGCXXHZ (LX, XH, FYLB, FYBM, FYMC, JFJS, JFXS, BZ, BJBZ)
  SELECT -1, XH, FYLB, FYBM, FYMC, JFJS, CASE BZ WHEN 'SJ' THEN 0.0348 ELSE 1 END, BZ, 2 FROM fee_rows;
INSERT INTO DWGCXXHZ (LX, XH, FYLB, FYBM, FYMC, JFJS, JFXS, BZ, BJBZ)
  SELECT -3, XH, FYLB, FYBM, FYMC, JFJS, CASE BZ WHEN 'SJ' THEN 0.09 ELSE 1 END, BZ, 2 FROM fee_rows;
INSERT INTO DWGCXXHZ (LX, XH, FYLB, FYBM, FYMC, JFJS, JFXS, BZ, BJBZ)
  SELECT -102, XH, FYLB, FYBM, FYMC, JFJS, CASE BZ WHEN 'SJ' THEN 0.09 ELSE 1 END, BZ, 2 FROM fee_rows;
INSERT INTO DWGCXXHZ (LX, XH, FYLB, FYBM, FYMC, JFJS, JFXS, BZ, BJBZ)
  SELECT -103, XH, FYLB, FYBM, FYMC, JFJS, CASE BZ WHEN 'SJ' THEN 0.09 ELSE 1 END, BZ, 2 FROM fee_rows;
-- 2008 norms: statutory fee and tax details (DJ is the rate).
INSERT INTO DWGCXXHZ (LX, XH, FYLB, FYBM, FYMC, JFXS, BZ, BJBZ) VALUES
  (-2, 1, 41, '4.1', '社会保障费', 0, 'SHBZF', 2),
  (-2, 2, 41, '4.2', '住房公积金', 0, 'ZFGJJ', 2),
  (-2, 3, 41, '4.3', '工程排污费', 0, 'GCPWF', 2),
  (-2, 4, 51, '5.1', '税金', 0.0348, 'SJ', 2);
DROP TABLE fee_rows;

-- Summary of each single project: one row per unit project (LB 1) and the
-- single project's total (LB 2). ZGJ adds the specialist provisional sums
-- to the provisional prices of the bill and technical-measure items.
CREATE VIEW DXGCBJHZB AS
  SELECT 1 AS LB, zy.XMID AS XMID, zy.ZYID AS ZYID, zy.XH AS XH, zy.ZYMC AS MC,
         ifnull(zy.ZYZJ, 0) AS ZJ,
         ifnull(zy.ZYZGJHJ, 0) + ifnull((SELECT sum(f.ZGJ) FROM ZT_FBFXQD f
                                       WHERE f.ZYID = zy.ZYID AND f.SJLB IN (2, 4)), 0) AS ZGJ,
         ifnull(zy.AQWMFHJ, 0) AS AQWMF, ifnull(zy.QDGF, 0) AS QDGF
    FROM ZT_ZYXX zy
  UNION ALL
  SELECT 2, xm.XMID, NULL, NULL, '合计',
         ifnull(sum(zy.ZYZJ), 0),
         ifnull(sum(ifnull(zy.ZYZGJHJ, 0) + ifnull((SELECT sum(f.ZGJ) FROM ZT_FBFXQD f
                                                  WHERE f.ZYID = zy.ZYID AND f.SJLB IN (2, 4)), 0)), 0),
         ifnull(sum(zy.AQWMFHJ), 0), ifnull(sum(zy.QDGF), 0)
    FROM ZT_XMXX xm LEFT JOIN ZT_ZYXX zy ON zy.XMID = xm.XMID
   GROUP BY xm.XMID;

-- Summary of the project: one row per single project.
CREATE VIEW GCXMBJHZB AS
  SELECT xm.XH AS XH, xm.XMID AS XMID, xm.XMMC AS XMMC, ifnull(xm.XMZJ, 0) AS XMZJ,
         ifnull(sum(ifnull(zy.ZYZGJHJ, 0) + ifnull((SELECT sum(f.ZGJ) FROM ZT_FBFXQD f
                                                  WHERE f.ZYID = zy.ZYID AND f.SJLB IN (2, 4)), 0)), 0) AS zgj,
         ifnull(sum(zy.AQWMFHJ), 0) AS aqwmf, ifnull(sum(zy.QDGF), 0) AS qdgf
    FROM ZT_XMXX xm LEFT JOIN ZT_ZYXX zy ON zy.XMID = xm.XMID
   GROUP BY xm.XMID
   ORDER BY xm.XH;
