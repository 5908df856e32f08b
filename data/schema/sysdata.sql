-- The system database as it ships: exam-number elements, grades, subjects, card types,
-- the reader setting, exams and the register of merged grades. Text lengths are documentation
-- only; SQLite does not enforce them. Yes/no columns hold 0 or 1.
-- Name tables (xmk<n>) and the comparison table LCzcj are created by the program when needed.

CREATE TABLE KHDY (
    khID INTEGER,
    ysmc TEXT,           -- element name
    KHLength INTEGER,    -- number of digits
    KHPosition INTEGER   -- place on the card from 0, NULL when not on the card
);

CREATE TABLE NJZD (
    NJID TEXT,           -- grade code, zero-padded to the length of the grade-code element
    NJName TEXT
);

CREATE TABLE KMZD (
    KMID INTEGER,        -- subject code 0, 1, 2 ...
    KMName TEXT,
    TFKM INTEGER DEFAULT 0  -- combined paper split into sub-subjects
);

CREATE TABLE GSWJ (
    WJID INTEGER,
    WJName TEXT,         -- card type name
    WJPath TEXT,         -- base name of the format file in formatfile/
    TF6 INTEGER DEFAULT 0,  -- six-digit subjective score
    qk INTEGER DEFAULT 0    -- card carries an absence mark
);

CREATE TABLE OMRLX (
    omrlx TEXT,          -- driver library file name of the chosen model
    omrID INTEGER,       -- chosen model 0..5
    speed INTEGER        -- reading speed 1, 2 or 3
);

CREATE TABLE ksgl (
    ksID INTEGER,
    ksname TEXT,         -- exam name, also the exam's folder name
    ksdate TEXT,         -- ISO date
    ksman TEXT,
    TFactive INTEGER DEFAULT 0
);

CREATE TABLE BAK (
    njmc TEXT,           -- grade name
    ksmc TEXT,           -- exam name
    ksdate TEXT,         -- date of the last merge
    bak TEXT             -- connection string of that exam's grade database
);

-- The five built-in exam-number elements (khID 1 to 5 cannot be deleted). Grade, class and
-- sequence number are on the card by default, giving a seven-digit exam number.
INSERT INTO KHDY (khID, ysmc, KHLength, KHPosition) VALUES
    (1, '年级代码', 2, 0),
    (2, '班级代码', 2, 1),
    (3, '顺序号', 3, 2),
    (4, '学校代码', 2, NULL),
    (5, '考场号', 2, NULL);

INSERT INTO OMRLX (omrlx, omrID, speed) VALUES ('', 0, 1);
