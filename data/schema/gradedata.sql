-- The grade database template, copied for every exam and grade. It ships the marking
-- settings (csk), the cut-off lines (FSX) and the per-question analysis (ZDL); answer keys,
-- score tables and work tables are created by the program when needed.

CREATE TABLE csk (
    kmmc TEXT,           -- subject name, the row's key
    kmid TEXT,
    gswjname TEXT,       -- card type name
    dxts TEXT,           -- number of questions
    kgts TEXT,           -- number of objective questions
    kgfs TEXT,           -- objective full marks
    zgfs TEXT,           -- subjective full marks
    zfs TEXT,            -- full marks
    TF INTEGER DEFAULT 0,      -- card carries several sub-subjects
    TF6 INTEGER DEFAULT 0,     -- subjective score in three two-digit parts
    TFdaxt INTEGER DEFAULT 0   -- keys of papers A and B are equal
);

CREATE TABLE FSX (
    KMMC TEXT,
    YUXU REAL,           -- excellent from
    LIHA REAL,           -- good from
    JIGE REAL            -- pass from
);

CREATE TABLE ZDL (
    ID INTEGER,
    "题号" TEXT,
    "答案" TEXT,
    "正答率" REAL,
    "答A人数" TEXT, "答B人数" TEXT, "答C人数" TEXT, "答D人数" TEXT,
    "答AB人数" TEXT, "答AC人数" TEXT, "答AD人数" TEXT, "答BC人数" TEXT, "答BD人数" TEXT, "答CD人数" TEXT,
    "答ABC人数" TEXT, "答ABD人数" TEXT, "答ACD人数" TEXT, "答BCD人数" TEXT, "答ABCD人数" TEXT
);
