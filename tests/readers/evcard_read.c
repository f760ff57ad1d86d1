/* Evolution's EVCard reads each vCard of a file and prints, per contact:
 *   N <TAB> family <TAB> given (the additional names after a blank)
 *   TEL <TAB> number <TAB> its TYPE values, joined by ","
 *   EMAIL <TAB> address
 *   END
 * An independent reader, for the tests of Pavix's vCard export and import. */
#include <libebook-contacts/libebook-contacts.h>

#include <stdio.h>
#include <string.h>

static void print_contact(const char *text)
{
    EContact *contact = e_contact_new_from_vcard(text);
    EContactName *name = e_contact_get(contact, E_CONTACT_NAME);
    GString *given = g_string_new(name && name->given ? name->given : "");
    if (name && name->additional && *name->additional) {
        if (given->len)
            g_string_append_c(given, ' ');
        g_string_append(given, name->additional);
    }
    printf("N\t%s\t%s\n", name && name->family ? name->family : "", given->str);
    g_string_free(given, TRUE);
    e_contact_name_free(name);

    for (GList *a = e_vcard_get_attributes(E_VCARD(contact)); a; a = a->next) {
        EVCardAttribute *attribute = a->data;
        const char *attributeName = e_vcard_attribute_get_name(attribute);
        const gboolean tel = g_ascii_strcasecmp(attributeName, "TEL") == 0;
        if (!tel && g_ascii_strcasecmp(attributeName, "EMAIL") != 0)
            continue;
        char *value = e_vcard_attribute_get_value(attribute);
        if (tel) {
            GString *types = g_string_new("");
            for (GList *t = e_vcard_attribute_get_param(attribute, "TYPE"); t; t = t->next) {
                if (types->len)
                    g_string_append_c(types, ',');
                g_string_append(types, t->data);
            }
            printf("TEL\t%s\t%s\n", value ? value : "", types->str);
            g_string_free(types, TRUE);
        } else {
            printf("EMAIL\t%s\n", value ? value : "");
        }
        g_free(value);
    }
    printf("END\n");
    g_object_unref(contact);
}

int main(int argc, char **argv)
{
    gchar *bytes = NULL;
    gsize size = 0;
    if (argc != 2 || !g_file_get_contents(argv[1], &bytes, &size, NULL)) {
        fprintf(stderr, "usage: %s FILE.vcf\n", argv[0]);
        return 2;
    }
    /* One vCard from each BEGIN:VCARD line to the END:VCARD line after it. */
    const char *start = NULL;
    for (char *line = bytes; line && *line;) {
        char *next = strchr(line, '\n');
        if (g_ascii_strncasecmp(line, "BEGIN:VCARD", 11) == 0)
            start = line;
        else if (start && g_ascii_strncasecmp(line, "END:VCARD", 9) == 0) {
            char *end = next ? next + 1 : line + strlen(line);
            char *text = g_strndup(start, (gsize)(end - start));
            print_contact(text);
            g_free(text);
            start = NULL;
        }
        line = next ? next + 1 : NULL;
    }
    g_free(bytes);
    return 0;
}
