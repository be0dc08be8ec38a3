/* The yardstick for the workbook export: the same formatted workbook written
 * by a plain C program on libxlsxwriter, with no Qt and no checks beyond the
 * library's own. Usage: linemap_bare_xlsx [--default-mode] RCFILE OUT.xlsx */
#include <xlsxwriter.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* Turns an RC file into a sorted, formatted workbook in one pass through main. Matching lines are
   cut into fields by fixed column positions, joined by tabs into one string per row, sorted as
   text, and split again at the tabs while the cells are written. All rows are in memory before the
   workbook is opened, because the sort needs them all. */
static char *copy_cols(const char *line, int first, int last)
{
    /* Columns count from 1 and both ends belong to the field: 5 to 6 gives two characters from
       offset 4. The caller frees the copy. */
    int n = last - first + 1;
    char *s = malloc(n + 1);
    memcpy(s, line + first - 1, n);
    s[n] = 0;
    return s;
}

/* Reads upper-case hex digits and skips every other character, so "1F" gives 31, " A" gives 10 and
   an empty string 0. */
static int hexval(const char *s)
{
    int v = 0;
    for (; *s; ++s) {
        if (*s >= '0' && *s <= '9')
            v = v * 16 + (*s - '0');
        else if (*s >= 'A' && *s <= 'F')
            v = v * 16 + (*s - 'A' + 10);
    }
    return v;
}

typedef struct {
    char *text; /* fields joined by TAB, for sorting */
} row_t;

/* The extension comes first in the text and so decides the order, compared as text: "1000" sorts
   before "200". Later fields only settle ties. */
static int cmp_rows(const void *a, const void *b)
{
    return strcasecmp(((const row_t *)a)->text, ((const row_t *)b)->text);
}

int main(int argc, char **argv)
{
    int constant = 1, arg = 1;
    if (argc > 1 && strcmp(argv[1], "--default-mode") == 0) {
        constant = 0;
        arg = 2;
    }
    if (argc - arg != 2) {
        fprintf(stderr, "usage: %s [--default-mode] RCFILE OUT.xlsx\n", argv[0]);
        return 2;
    }
    FILE *in = fopen(argv[arg], "rb");
    if (!in) {
        perror(argv[arg]);
        return 1;
    }
    size_t cap = 1024, n = 0;
    row_t *rows = malloc(cap * sizeof *rows);
    char line[4096];
    while (fgets(line, sizeof line, in)) {
        /* Cuts the line at its first CR or LF. A line too long for the buffer arrives in pieces,
           and each piece is tested as a line of its own. */
        size_t len = strcspn(line, "\r\n");
        line[len] = 0;
        /* 77 is the highest column copied below, so the length test keeps each copy inside the
           line. */
        if (len < 77 || strncmp(line + 37, "ALC/16", 6) != 0)
            continue;
        char *lid = copy_cols(line, 5, 6);
        /* A "1" in column 2 and "0A" as LID give 256 + 10 = 266. The two address fields are then
           230A and D033. */
        int sid = (line[1] - '0') * 256 + hexval(lid);
        char buf[256];
        char *ext = copy_cols(line, 17, 20), *pem = copy_cols(line, 2, 2),
             *grp = copy_cols(line, 25, 25), *pos = copy_cols(line, 29, 30),
             *circ = copy_cols(line, 33, 34), *card = copy_cols(line, 10, 11),
             *nod = copy_cols(line, 70, 71), *dsp = copy_cols(line, 76, 77);
        /* Each of the 13 fields ends with a tab, the last one too, and an empty CLIP keeps its
           place. The write loop relies on finding exactly 13 tabs. */
        snprintf(buf, sizeof buf, "%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%04X\t%s\t%s\t%04X\t", ext,
                 sid, lid, pem, grp, pos, circ, card,
                 strncmp(line + 59, "VMI", 3) == 0 ? "CLIP" : "", sid + 0x2200, nod, dsp,
                 sid + 0xCF29);
        free(lid), free(ext), free(pem), free(grp), free(pos), free(circ), free(card), free(nod),
            free(dsp);
        if (n == cap)
            rows = realloc(rows, (cap *= 2) * sizeof *rows);
        rows[n++].text = strdup(buf);
    }
    fclose(in);
    qsort(rows, n, sizeof *rows, cmp_rows);

    /* In constant memory mode the library writes out a row once a later one begins, so the rows
       have to be written in ascending order. */
    lxw_workbook_options options = {.constant_memory = constant};
    lxw_workbook *wb = workbook_new_opt(argv[arg + 1], &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, NULL);
    static const double widths[13] = {5.57, 5,    5,    5,    6.86, 5,   5,
                                      5.57, 5.71, 7.57, 8.93, 8.29, 7.57};
    lxw_format *col = workbook_add_format(wb);
    format_set_align(col, LXW_ALIGN_CENTER);
    for (int c = 0; c < 13; ++c)
        worksheet_set_column(ws, c, c, widths[c], col);
    lxw_format *hrow = workbook_add_format(wb);
    format_set_align(hrow, LXW_ALIGN_VERTICAL_CENTER);
    worksheet_set_row(ws, 0, 37.5, hrow);
    worksheet_set_portrait(ws);
    worksheet_repeat_rows(ws, 0, 0);
    worksheet_set_margins(ws, 0.75, 0.25, 0.5, 0.5);
    ws->margin_header = 0.25;
    ws->margin_footer = 0.25;
    worksheet_gridlines(ws, LXW_SHOW_ALL_GRIDLINES);
    worksheet_freeze_panes(ws, 1, 0);
    /* Row 0 is the header, so the last of n data rows is row n. With no data the filter covers the
       header alone. */
    worksheet_autofilter(ws, 0, 0, (lxw_row_t)n, 12);
    lxw_format *cell[2];
    for (int h = 0; h < 2; ++h) {
        cell[h] = workbook_add_format(wb);
        format_set_border(cell[h], LXW_BORDER_THIN);
        format_set_font_name(cell[h], "Fixsys");
        format_set_font_size(cell[h], 10);
        format_set_font_color(cell[h], LXW_COLOR_BLACK);
        format_set_num_format_index(cell[h], 49);
        format_set_align(cell[h], LXW_ALIGN_CENTER);
        if (h)
            format_set_align(cell[h], LXW_ALIGN_VERTICAL_CENTER);
    }
    static const char *header[13] = {"EXT.",   "SID",    "LID",    "PEM",  "GROUP",
                                     "POS.",   "CIRC.",  "CARD",   "CLIP", "AdrCOS",
                                     "NODCOS", "DSPCOS", "AdrSTAT"};
    for (int c = 0; c < 13; ++c)
        worksheet_write_string(ws, 0, c, header[c], cell[1]);
    for (size_t r = 0; r < n; ++r) {
        char *p = rows[r].text;
        for (int c = 0; c < 13; ++c) {
            /* Ending the string at the tab makes p a single field: "2345", tab, "266", tab is
               written as 2345 and then 266. */
            char *tab = strchr(p, '\t');
            *tab = 0;
            worksheet_write_string(ws, (lxw_row_t)(r + 1), c, p, cell[0]);
            p = tab + 1;
        }
        free(rows[r].text);
    }
    free(rows);
    /* The library assembles the file on closing, so a path that cannot be written is reported
       here. */
    lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        fprintf(stderr, "%s: %s\n", argv[arg + 1], lxw_strerror(e));
        return 1;
    }
    return 0;
}
