# The card file of the pictures of the window (tests/e2e/screenshot.sh and
# tests/wine/screenshot.sh): a few French cards, written byte by byte.
# Sourced after tests/e2e/lib.sh; write_sample_cards FILE writes it,
# picture_of_search PICTURE takes the picture of the loaded window.

write_sample_cards()
{
    empty_cards "$1"
    put_card 1 "Notaire" "Succession de tante Odette" "Administration" "BERTRAND" "Élodie" \
        "12 rue Royale" "75008 Paris, France" "01 42 65 08 33" - - - "e.bertrand@notaires.fr"
    put_card 2 "Amie d'enfance" "Anniversaire le 14 juillet" "Amis" "DUPONT" "Anne-Sophie" \
        "27 avenue Jean Jaurès" "69007 Lyon, France" "04 78 61 30 52" "06 12 34 56 78" - - \
        "as.dupont@exemple.fr"
    put_card 3 "Dentiste" "Rendez-vous tous les six mois" "Santé" "FAURE" "Isabelle" \
        "5 place Bellecour" "69002 Lyon, France" "04 72 41 09 66"
    put_card 4 "Garage du Centre" "Révision de la Clio en octobre" "Automobile" "GARNIER" "Luc" \
        "8 boulevard Carnot" "21000 Dijon, France" "03 80 43 19 27" "06 45 88 12 03"
    put_card 5 "Médecin généraliste" - "Santé" "LEFEVRE" "Claire" \
        "3 place du Martroi" "45000 Orléans, France" "02 38 62 77 01" - - - "cabinet.lefevre@medecins.fr"
    put_card 6 "Plombier chauffagiste" "Devis chaudière reçu en mars" "Artisans" "MOREAU" "Julien" \
        "14 rue des Tanneurs" "45000 Orléans, France" "02 38 54 12 90" "06 71 22 45 18" - - \
        "contact@moreau-plomberie.fr"
    put_card 7 "Collègue" "Service comptabilité" "Travail" "ROUSSEAU" "Marc" - - \
        "01 53 20 44 10" "06 98 45 21 07" - - "m.rousseau@entreprise.fr"
}

# Looks for a part of Anne-Sophie's mobile number in the loaded window (her
# card is then shown with "Téléphone 2" highlighted) and writes the window's
# picture to $1.
picture_of_search()
{
    local picture=$1
    click_search_box
    xdotool type --delay 25 "06 12"
    xdotool key Return
    e2e_poll 10 field_highlighted 9 || e2e_fail "the search did not highlight Téléphone 2"
    mkdir -p "$(dirname "$picture")"
    import -window "$WIN" "$picture"
    e2e_log "picture written to $picture"
}
