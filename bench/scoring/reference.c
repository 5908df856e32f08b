/* The scoring reference: the same scoring and ranking as InsertCJBdate does for a plain subject,
 * written straight against the sqlite3 C API, for bench_scoring to measure against.
 *
 *   bench_scoring_ref DB CLASS_START CLASS_LENGTH CODES COLUMNS
 *
 * CODES holds the 31 answer codes in the order of the key's combination columns, COLUMNS those
 * columns as an SQL list. Scores every "A卷" and "B卷" row of cj0 against key table 0A or 0B
 * (kgf, the class segment of kh as bjdm, zcj = kgf + zgf), then writes the grade and class ranks
 * of every row, all in one transaction. Prints "ms <elapsed> rss_kib <peak resident size>". */
#include <sqlite3.h>

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define COMBOS 31
#define STRIDE (COMBOS + 1)

static sqlite3 *db;

static void die(const char *what) {
    fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    exit(1);
}

static sqlite3_stmt *prepare(const char *sql) {
    sqlite3_stmt *st = NULL;
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK)
        die(sql);
    return st;
}

static void run(const char *sql) {
    if (sqlite3_exec(db, sql, NULL, NULL, NULL) != SQLITE_OK)
        die(sql);
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct key {
    int rows;
    double *cells; /* STRIDE a row; the last cell is the 0 of "no code" */
};

static struct key load_key(const char *columns, char paper) {
    char sql[4096];
    snprintf(sql, sizeof sql, "select %s from \"0%c\" order by th", columns, paper);
    sqlite3_stmt *st = prepare(sql);
    struct key k = {0, NULL};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        k.cells = realloc(k.cells, sizeof(double) * STRIDE * (k.rows + 1));
        double *row = k.cells + (size_t)k.rows * STRIDE;
        for (int i = 0; i < COMBOS; ++i)
            row[i] = sqlite3_column_double(st, i);
        row[COMBOS] = 0;
        ++k.rows;
    }
    if (rc != SQLITE_DONE)
        die("key");
    sqlite3_finalize(st);
    return k;
}

int main(int argc, char **argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: %s DB CLASS_START CLASS_LENGTH CODES COLUMNS\n", argv[0]);
        return 2;
    }
    const int class_start = atoi(argv[2]), class_length = atoi(argv[3]);
    const char *codes = argv[4];
    if (strlen(codes) != COMBOS || class_length > 60) {
        fprintf(stderr, "bad arguments\n");
        return 2;
    }
    int cell[256];
    for (int c = 0; c < 256; ++c)
        cell[c] = COMBOS;
    for (int i = 0; i < COMBOS; ++i) {
        const unsigned char c = (unsigned char)codes[i];
        cell[c] = i;
        cell[tolower(c)] = i;
    }
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK)
        die("open");

    const double start = now_ms();
    run("begin");
    const struct key a = load_key(argv[5], 'A'), b = load_key(argv[5], 'B');
    sqlite3_stmt *rows = prepare("select rowid, gsbz, kh, da, zgf from cj0 where gsbz in ('A卷', 'B卷')");
    sqlite3_stmt *update = prepare("update cj0 set kgf = ?, bjdm = ?, zcj = ? where rowid = ?");
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        const struct key *k = strcmp((const char *)sqlite3_column_text(rows, 1), "B卷") == 0 ? &b : &a;
        const unsigned char *da = sqlite3_column_text(rows, 3);
        const int n = da ? sqlite3_column_bytes(rows, 3) : 0;
        double sum = 0;
        for (int i = 0; i < n && i < k->rows; ++i)
            sum += k->cells[(size_t)i * STRIDE + cell[da[i]]];
        const double kgf = round(sum * 1000) / 1000;
        const double zcj = kgf + sqlite3_column_double(rows, 4);
        char bjdm[64];
        const char *kh = (const char *)sqlite3_column_text(rows, 2);
        const int kh_length = sqlite3_column_bytes(rows, 2);
        int length = kh_length - class_start;
        if (length > class_length)
            length = class_length;
        if (length < 0)
            length = 0;
        memcpy(bjdm, kh + (length ? class_start : 0), (size_t)length);
        sqlite3_bind_double(update, 1, kgf);
        sqlite3_bind_text(update, 2, bjdm, length, SQLITE_STATIC);
        sqlite3_bind_double(update, 3, zcj);
        sqlite3_bind_int64(update, 4, sqlite3_column_int64(rows, 0));
        if (sqlite3_step(update) != SQLITE_DONE)
            die("update");
        sqlite3_reset(update);
    }
    if (rc != SQLITE_DONE)
        die("rows");
    sqlite3_finalize(rows);
    sqlite3_finalize(update);
#define KEY                                                                                                  \
    "(case when coalesce(zcj, 0) >= 0 then cast(coalesce(zcj, 0) * 10000 + 0.5 as integer) "                 \
    "else -cast(0.5 - coalesce(zcj, 0) * 10000 as integer) end)"
    run("update cj0 set njmc = r.nj, bjmc = case when r.classed then r.bj else bjmc end from "
        "(select rowid as id, rank() over (order by " KEY " desc) as nj, "
        "trim(coalesce(bjdm, '')) <> '' as classed, "
        "rank() over (partition by bjdm order by " KEY " desc) as bj from cj0 order by rowid) as r "
        "where cj0.rowid = r.id");
    run("commit");
    const double elapsed = now_ms() - start;
    sqlite3_close(db);
    free(a.cells);
    free(b.cells);
    /* VmHWM: the peak of this program image (ru_maxrss would carry over the parent's peak). */
    long peak = -1;
    char line[256];
    FILE *status = fopen("/proc/self/status", "r");
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            peak = atol(line + 6);
    if (status)
        fclose(status);
    printf("ms %.3f rss_kib %ld\n", elapsed, peak);
    return 0;
}
