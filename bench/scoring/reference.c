/* The scoring reference: the same scoring and ranking as InsertCJBdate does for a plain subject,
 * written straight against the sqlite3 C API, for bench_scoring to measure against.
 *
 *   bench_scoring_ref DB CLASS_START CLASS_LENGTH CODES COLUMNS [combined]
 *
 * CODES holds the 31 answer codes in the order of the key's combination columns, COLUMNS those
 * columns as an SQL list. Scores every "A卷" and "B卷" row of cj0 against key table 0A or 0B
 * (kgf, the class segment of kh as bjdm, zcj = kgf + zgf), then writes the grade and class ranks
 * of every row, all in one transaction. The ranks are counted the way a plain C program would:
 * the one read that scores the rows also keeps every row's rowid, total (rounded to four decimals,
 * as ranks compare totals) and class; those are sorted in memory, and every row's ranks are
 * written by rowid. With "combined", the paper is split as well: key A's dxkmid names each
 * question's sub-subject 1, 2, ... and every scored row gets a row in each sub-subject's score table
 * cj<n> (empty beforehand): the codes of its questions, their objective score (the key's scores
 * rounded to three decimals, summed, rounded again), the two digits of zgfzc at place n as its
 * subjective score, the total, and the grade and class ranks within that table. Prints
 * "ms <elapsed> rss_kib <peak resident size>". */
#include <sqlite3.h>

#include <ctype.h>
#include <math.h>
#include <stdint.h>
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

/* A row as the ranks are counted: its total in ten-thousandths, its place in storage order and its
 * class (-1: no class code). */
struct entry {
    int64_t key;
    uint32_t at;
    int32_t cls;
};

static int by_key_descending(const void *a, const void *b) {
    const int64_t x = ((const struct entry *)a)->key, y = ((const struct entry *)b)->key;
    return x < y ? 1 : x > y ? -1 : 0;
}

/* A total in ten-thousandths, halves away from zero, as the program's ranks compare totals. */
static int64_t rank_key(double total) {
    return total >= 0 ? (int64_t)(total * 10000 + 0.5) : -(int64_t)(0.5 - total * 10000);
}

/* Class codes to small numbers: an open-addressing hash table over a pool of the codes' bytes. */
struct classes {
    size_t slots, count;
    int32_t *slot; /* -1: empty */
    size_t *start, *length;
    char *pool;
    size_t pool_used, pool_size;
};

static uint64_t hash_bytes(const char *s, size_t n) {
    uint64_t h = 1469598103934665603u;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ (unsigned char)s[i]) * 1099511628211u;
    return h;
}

static void classes_init(struct classes *c) {
    c->slots = 1024;
    c->count = 0;
    c->slot = malloc(sizeof(int32_t) * c->slots);
    for (size_t i = 0; i < c->slots; ++i)
        c->slot[i] = -1;
    c->start = malloc(sizeof(size_t) * c->slots);
    c->length = malloc(sizeof(size_t) * c->slots);
    c->pool_size = 4096;
    c->pool_used = 0;
    c->pool = malloc(c->pool_size);
}

static int32_t class_id(struct classes *c, const char *s, size_t n) {
    size_t i = hash_bytes(s, n) & (c->slots - 1);
    for (; c->slot[i] >= 0; i = (i + 1) & (c->slots - 1)) {
        const int32_t id = c->slot[i];
        if (c->length[id] == n && memcmp(c->pool + c->start[id], s, n) == 0)
            return id;
    }
    if (2 * (c->count + 1) > c->slots) { /* grow and place the codes again */
        const size_t slots = c->slots * 2;
        int32_t *slot = malloc(sizeof(int32_t) * slots);
        for (size_t k = 0; k < slots; ++k)
            slot[k] = -1;
        for (size_t id = 0; id < c->count; ++id) {
            size_t k = hash_bytes(c->pool + c->start[id], c->length[id]) & (slots - 1);
            while (slot[k] >= 0)
                k = (k + 1) & (slots - 1);
            slot[k] = (int32_t)id;
        }
        free(c->slot);
        c->slot = slot;
        c->slots = slots;
        c->start = realloc(c->start, sizeof(size_t) * slots);
        c->length = realloc(c->length, sizeof(size_t) * slots);
        return class_id(c, s, n);
    }
    while (c->pool_used + n > c->pool_size)
        c->pool = realloc(c->pool, c->pool_size *= 2);
    memcpy(c->pool + c->pool_used, s, n);
    c->start[c->count] = c->pool_used;
    c->length[c->count] = n;
    c->pool_used += n;
    c->slot[i] = (int32_t)c->count;
    return (int32_t)c->count++;
}

/* Whether a class code is not blank: it holds a character other than a space. */
static int classed(const char *s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (s[i] != ' ')
            return 1;
    return 0;
}

/* Competition ranks: walking the rows from the highest total down, a row's rank is its place when
 * its total is lower than the one before, else the rank of the one before; the same within each
 * class (0: no class). The entries end sorted; the ranks go by each entry's place. */
static void rank(struct entry *entries, size_t count, size_t class_count, int32_t *grade_rank,
                 int32_t *class_rank) {
    qsort(entries, count, sizeof *entries, by_key_descending);
    struct run {
        int64_t key;
        int32_t seen, rank;
    } *runs = calloc(class_count ? class_count : 1, sizeof *runs), all = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        const struct entry *e = &entries[i];
        if (all.seen == 0 || e->key != all.key) {
            all.key = e->key;
            all.rank = all.seen + 1;
        }
        ++all.seen;
        grade_rank[e->at] = all.rank;
        class_rank[e->at] = 0;
        if (e->cls >= 0) {
            struct run *r = &runs[e->cls];
            if (r->seen == 0 || e->key != r->key) {
                r->key = e->key;
                r->rank = r->seen + 1;
            }
            ++r->seen;
            class_rank[e->at] = r->rank;
        }
    }
    free(runs);
}

/* Key A's sub-subject of each question (0: none), from its dxkmid column; the count of them. */
static int *load_parts(int questions, int *parts) {
    int *part = calloc((size_t)questions + 1, sizeof *part);
    sqlite3_stmt *st = prepare("select th, cast(dxkmid as integer) from \"0A\" order by th");
    *parts = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int th = sqlite3_column_int(st, 0), p = sqlite3_column_int(st, 1);
        if (th >= 1 && th <= questions && p > 0) {
            part[th] = p;
            if (p > *parts)
                *parts = p;
        }
    }
    sqlite3_finalize(st);
    return part;
}

/* The two characters of zgfzc at place n (from 1), spaces trimmed, as a number; 0 when they are
 * missing or not one. */
static double subjective_part(const char *zgfzc, int n) {
    const size_t length = zgfzc ? strlen(zgfzc) : 0, start = (size_t)(2 * (n - 1));
    if (start >= length)
        return 0;
    char digits[3] = {zgfzc[start], start + 1 < length ? zgfzc[start + 1] : 0, 0};
    char *p = digits;
    while (*p == ' ')
        ++p;
    for (char *e = p + strlen(p); e > p && e[-1] == ' ';)
        *--e = 0;
    if (!*p)
        return 0;
    char *end;
    const double v = strtod(p, &end);
    return *end ? 0 : v;
}

/* One scored row's part of sub-subject n: its objective score and codes (da holds single-byte
 * codes). */
static double sub_score(const struct key *k, const int *part, int n, const unsigned char *da, int length,
                        const int *cell, char *codes, int *code_count) {
    double sum = 0;
    *code_count = 0;
    for (int i = 0; i < length && i < k->rows; ++i) {
        if (part[i + 1] != n)
            continue;
        sum += round(k->cells[(size_t)i * STRIDE + cell[da[i]]] * 1000) / 1000;
        codes[(*code_count)++] = (char)da[i];
    }
    return round(sum * 1000) / 1000;
}

/* Splits every scored row into the sub-subject tables, ranks counted in memory from a first read
 * and the rows inserted with them by a second. */
static void split(const struct key *a, const struct key *b, const int *cell, int class_start,
                  int class_length, struct classes *classes) {
    int parts = 0;
    int *part = load_parts(a->rows > b->rows ? a->rows : b->rows, &parts);
    size_t capacity = 1 << 16, count = 0;
    struct entry **entries = calloc((size_t)parts + 1, sizeof *entries);
    for (int n = 1; n <= parts; ++n)
        entries[n] = malloc(sizeof **entries * capacity);
    char codes[4096];
    int code_count;
    for (int pass = 0; pass < 2; ++pass) {
        int32_t **grade_rank = calloc((size_t)parts + 1, sizeof *grade_rank);
        int32_t **class_rank = calloc((size_t)parts + 1, sizeof *class_rank);
        sqlite3_stmt **insert = calloc((size_t)parts + 1, sizeof *insert);
        if (pass == 1) {
            for (int n = 1; n <= parts; ++n) {
                grade_rank[n] = malloc(sizeof **grade_rank * (count ? count : 1));
                class_rank[n] = malloc(sizeof **class_rank * (count ? count : 1));
                rank(entries[n], count, classes->count, grade_rank[n], class_rank[n]);
                char sql[256];
                snprintf(
                    sql, sizeof sql,
                    "insert into cj%d (kh, bjdm, kgf, da, zgf, zcj, njmc, bjmc) values (?, ?, ?, ?, ?, ?, "
                    "?, ?)",
                    n);
                insert[n] = prepare(sql);
            }
        }
        sqlite3_stmt *rows = prepare("select gsbz, kh, da, zgfzc from cj0");
        size_t at = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const char *gsbz = (const char *)sqlite3_column_text(rows, 0);
            if (!gsbz || (strcmp(gsbz, "A卷") != 0 && strcmp(gsbz, "B卷") != 0))
                continue;
            const struct key *k = strcmp(gsbz, "B卷") == 0 ? b : a;
            const char *kh = (const char *)sqlite3_column_text(rows, 1);
            const int kh_length = sqlite3_column_bytes(rows, 1);
            int length = kh_length - class_start;
            if (length > class_length)
                length = class_length;
            if (length < 0)
                length = 0;
            const char *bjdm = kh + (length ? class_start : 0);
            const unsigned char *da = sqlite3_column_text(rows, 2);
            const int da_length = da ? sqlite3_column_bytes(rows, 2) : 0;
            const char *zgfzc = (const char *)sqlite3_column_text(rows, 3);
            if (pass == 0 && count == capacity) {
                capacity *= 2;
                for (int n = 1; n <= parts; ++n)
                    entries[n] = realloc(entries[n], sizeof **entries * capacity);
            }
            const int32_t cls = classed(bjdm, (size_t)length) ? class_id(classes, bjdm, (size_t)length) : -1;
            for (int n = 1; n <= parts; ++n) {
                const double kgf = sub_score(k, part, n, da, da_length, cell, codes, &code_count);
                const double zgf = subjective_part(zgfzc, n), zcj = kgf + zgf;
                if (pass == 0) {
                    entries[n][count] = (struct entry){rank_key(zcj), (uint32_t)count, cls};
                    continue;
                }
                sqlite3_stmt *st = insert[n];
                sqlite3_bind_text(st, 1, kh, kh_length, SQLITE_STATIC);
                sqlite3_bind_text(st, 2, bjdm, length, SQLITE_STATIC);
                sqlite3_bind_double(st, 3, kgf);
                sqlite3_bind_text(st, 4, codes, code_count, SQLITE_STATIC);
                sqlite3_bind_double(st, 5, zgf);
                sqlite3_bind_double(st, 6, zcj);
                sqlite3_bind_int(st, 7, grade_rank[n][at]);
                if (class_rank[n][at])
                    sqlite3_bind_int(st, 8, class_rank[n][at]);
                else
                    sqlite3_bind_null(st, 8);
                if (sqlite3_step(st) != SQLITE_DONE)
                    die("split");
                sqlite3_reset(st);
            }
            if (pass == 0)
                ++count;
            ++at;
        }
        sqlite3_finalize(rows);
        for (int n = 1; n <= parts; ++n) {
            free(grade_rank[n]);
            free(class_rank[n]);
            sqlite3_finalize(insert[n]);
        }
        free(grade_rank);
        free(class_rank);
        free(insert);
    }
    for (int n = 1; n <= parts; ++n)
        free(entries[n]);
    free(entries);
    free(part);
}

int main(int argc, char **argv) {
    if (argc != 6 && !(argc == 7 && strcmp(argv[6], "combined") == 0)) {
        fprintf(stderr, "usage: %s DB CLASS_START CLASS_LENGTH CODES COLUMNS [combined]\n", argv[0]);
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
    size_t capacity = 1 << 16, count = 0;
    struct entry *entries = malloc(sizeof *entries * capacity);
    int64_t *rowids = malloc(sizeof *rowids * capacity);
    struct classes classes;
    classes_init(&classes);
    sqlite3_stmt *rows = prepare("select rowid, gsbz, kh, da, zgf, zcj, bjdm from cj0");
    sqlite3_stmt *update = prepare("update cj0 set kgf = ?, bjdm = ?, zcj = ? where rowid = ?");
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        if (count == capacity) {
            capacity *= 2;
            entries = realloc(entries, sizeof *entries * capacity);
            rowids = realloc(rowids, sizeof *rowids * capacity);
        }
        const int64_t rowid = sqlite3_column_int64(rows, 0);
        const char *gsbz = (const char *)sqlite3_column_text(rows, 1);
        const int scored = gsbz && (strcmp(gsbz, "A卷") == 0 || strcmp(gsbz, "B卷") == 0);
        double zcj;
        char bjdm[64];
        int length;
        if (scored) {
            const struct key *k = strcmp(gsbz, "B卷") == 0 ? &b : &a;
            const unsigned char *da = sqlite3_column_text(rows, 3);
            const int n = da ? sqlite3_column_bytes(rows, 3) : 0;
            double sum = 0;
            for (int i = 0; i < n && i < k->rows; ++i)
                sum += k->cells[(size_t)i * STRIDE + cell[da[i]]];
            const double kgf = round(sum * 1000) / 1000;
            zcj = kgf + sqlite3_column_double(rows, 4);
            const char *kh = (const char *)sqlite3_column_text(rows, 2);
            const int kh_length = sqlite3_column_bytes(rows, 2);
            length = kh_length - class_start;
            if (length > class_length)
                length = class_length;
            if (length < 0)
                length = 0;
            memcpy(bjdm, kh + (length ? class_start : 0), (size_t)length);
            sqlite3_bind_double(update, 1, kgf);
            sqlite3_bind_text(update, 2, bjdm, length, SQLITE_STATIC);
            sqlite3_bind_double(update, 3, zcj);
            sqlite3_bind_int64(update, 4, rowid);
            if (sqlite3_step(update) != SQLITE_DONE)
                die("update");
            sqlite3_reset(update);
        } else { /* not scored: it ranks with what it holds */
            zcj = sqlite3_column_double(rows, 5);
            const char *code = (const char *)sqlite3_column_text(rows, 6);
            length = code ? sqlite3_column_bytes(rows, 6) : 0;
            if (length > (int)sizeof bjdm)
                length = (int)sizeof bjdm;
            memcpy(bjdm, code ? code : "", (size_t)length);
        }
        rowids[count] = rowid;
        entries[count].key = rank_key(zcj);
        entries[count].at = (uint32_t)count;
        entries[count].cls = classed(bjdm, (size_t)length) ? class_id(&classes, bjdm, (size_t)length) : -1;
        ++count;
    }
    if (rc != SQLITE_DONE)
        die("rows");
    sqlite3_finalize(rows);
    sqlite3_finalize(update);

    int32_t *grade_rank = malloc(sizeof *grade_rank * (count ? count : 1));
    int32_t *class_rank = malloc(sizeof *class_rank * (count ? count : 1));
    rank(entries, count, classes.count, grade_rank, class_rank);
    free(entries);
    sqlite3_stmt *both = prepare("update cj0 set njmc = ?, bjmc = ? where rowid = ?");
    sqlite3_stmt *grade = prepare("update cj0 set njmc = ? where rowid = ?");
    for (size_t i = 0; i < count; ++i) {
        sqlite3_stmt *st = class_rank[i] ? both : grade;
        sqlite3_bind_int(st, 1, grade_rank[i]);
        if (class_rank[i])
            sqlite3_bind_int(st, 2, class_rank[i]);
        sqlite3_bind_int64(st, class_rank[i] ? 3 : 2, rowids[i]);
        if (sqlite3_step(st) != SQLITE_DONE)
            die("ranks");
        sqlite3_reset(st);
    }
    sqlite3_finalize(both);
    sqlite3_finalize(grade);
    free(grade_rank);
    free(class_rank);
    free(rowids);
    if (argc == 7)
        split(&a, &b, cell, class_start, class_length, &classes);
    free(classes.slot);
    free(classes.start);
    free(classes.length);
    free(classes.pool);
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
