<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="de">
<context>
    <name>Studio</name>
    <message>
        <location filename="../studio_window.cpp" line="105" />
        <source>Top left</source>
        <translation>Oben links</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="105" />
        <source>Top right</source>
        <translation>Oben rechts</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="106" />
        <source>Top centre</source>
        <translation>Oben Mitte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="106" />
        <source>Bottom left</source>
        <translation>Unten links</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="107" />
        <source>Bottom right</source>
        <translation>Unten rechts</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="107" />
        <source>Bottom centre</source>
        <translation>Unten Mitte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="108" />
        <source>Centre</source>
        <translation>Mitte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="110" />
        <source>Fit to the screen</source>
        <translation>An den Bildschirm anpassen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="110" />
        <source>Stretch to the screen</source>
        <translation>Auf den Bildschirm strecken</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="111" />
        <source>Actual size, centred</source>
        <translation>Originalgröße, zentriert</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="111" />
        <source>Actual size, random place</source>
        <translation>Originalgröße, zufälliger Ort</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="112" />
        <source>Shrink when larger, centred</source>
        <translation>Verkleinern, wenn größer, zentriert</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="113" />
        <source>Shrink when larger, random place</source>
        <translation>Verkleinern, wenn größer, zufälliger Ort</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="114" />
        <source>Fill the screen (edges cut)</source>
        <translation>Bildschirm füllen (Ränder abgeschnitten)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="115" />
        <source>Mirror</source>
        <translation>Spiegeln</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="115" />
        <source>Upside down</source>
        <translation>Kopfüber</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="116" />
        <source>Grey</source>
        <translation>Grau</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="116" />
        <source>White border</source>
        <translation>Weißer Rand</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="583" />
        <source>Choose...</source>
        <translation>Auswählen...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="584" />
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="597" />
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="602" />
        <source>%1 (missing)</source>
        <translation>%1 (fehlt)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1152" />
        <source>does not decode: %1</source>
        <translation>lässt sich nicht lesen: %1</translation>
    </message>
</context>
<context>
    <name>gb::TStudioWindow</name>
    <message>
        <location filename="../studio_window.cpp" line="285" />
        <source>Item</source>
        <translation>Element</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="286" />
        <source>Show</source>
        <translation>Schau</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="287" />
        <source>Music</source>
        <translation>Musik</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="288" />
        <source>News and links</source>
        <translation>Nachrichten und Links</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="289" />
        <source>Settings pages</source>
        <translation>Einstellungsseiten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="297" />
        <location filename="../studio_window.cpp" line="1475" />
        <source>The preview shows the show as it will run.</source>
        <translation>Die Vorschau zeigt die Schau, wie sie laufen wird.</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="299" />
        <source>Run full screen</source>
        <translation>Vollbild starten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="301" />
        <source>Restart preview</source>
        <translation>Vorschau neu starten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="324" />
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="327" />
        <source>Show in folder</source>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="349" />
        <source>no caption</source>
        <translation>keine Beschriftung</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="353" />
        <source>Caption</source>
        <translation>Beschriftung</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="359" />
        <source>Caption place</source>
        <translation>Ort der Beschriftung</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="362" />
        <source> pt</source>
        <translation> pt</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="367" />
        <source>Colour...</source>
        <translation>Farbe...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="369" />
        <source>Caption colour</source>
        <translation>Farbe der Beschriftung</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="376" />
        <source>Caption size</source>
        <translation>Schriftgröße</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="379" />
        <source>the show's time</source>
        <translation>Zeit der Schau</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="380" />
        <location filename="../studio_window.cpp" line="642" />
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="385" />
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="387" />
        <source>as the show</source>
        <translation>wie die Schau</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="393" />
        <location filename="../studio_window.cpp" line="644" />
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="405" />
        <source>Picture</source>
        <translation>Bild</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="436" />
        <location filename="../studio_window.cpp" line="836" />
        <source>Sound</source>
        <translation>Klang</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="436" />
        <source>Item sound</source>
        <translation>Klang des Elements</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="437" />
        <source>Sounds (*.wav *.mp3 *.ogg *.mid *.midi *.wma)</source>
        <translation>Klänge (*.wav *.mp3 *.ogg *.mid *.midi *.wma)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="438" />
        <source>Mask</source>
        <translation>Maske</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="438" />
        <source>Transition mask</source>
        <translation>Übergangsmaske</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="439" />
        <source>Masks (*.png *.bmp *.gif)</source>
        <translation>Masken (*.png *.bmp *.gif)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="442" />
        <source>the show's effects and speed</source>
        <translation>Effekte und Tempo der Schau</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="445" />
        <source>speed %1 (%2)</source>
        <translation>Tempo %1 (%2)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="449" />
        <source>Transition</source>
        <translation>Übergang</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="468" />
        <source>Click an effect
to see it.</source>
        <translation>Effekt anklicken,
um ihn zu sehen.</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="640" />
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="641" />
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="642" />
        <source>Seconds per item</source>
        <translation>Sekunden je Element</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="643" />
        <source>Order</source>
        <translation>Reihenfolge</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="643" />
        <source>In order</source>
        <translation>Der Reihe nach</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="643" />
        <source>At random</source>
        <translation>Zufällig</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="643" />
        <source>Shuffled</source>
        <translation>Gemischt</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="645" />
        <source>Transition speed</source>
        <translation>Übergangstempo</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="659" />
        <location filename="../studio_window.cpp" line="836" />
        <source>Effects</source>
        <translation>Effekte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="661" />
        <source>Pictures move and zoom</source>
        <translation>Bilder bewegen und zoomen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="662" />
        <source>Pictures in a turned frame</source>
        <translation>Bilder in gedrehtem Rahmen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="663" />
        <source>Motion</source>
        <translation>Bewegung</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="668" />
        <source>Left to right</source>
        <translation>Links nach rechts</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="668" />
        <source>Top to bottom</source>
        <translation>Oben nach unten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="668" />
        <source>Ellipses</source>
        <translation>Ellipsen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="669" />
        <source>Rectangles</source>
        <translation>Rechtecke</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="669" />
        <source>Top and bottom to middle</source>
        <translation>Oben und unten zur Mitte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="669" />
        <source>Sides to middle</source>
        <translation>Seiten zur Mitte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="669" />
        <source>Triangles</source>
        <translation>Dreiecke</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="670" />
        <source>Diagonal</source>
        <translation>Diagonal</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="671" />
        <source>Background</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="672" />
        <location filename="../studio_window.cpp" line="822" />
        <source>Pictures (*.jpg *.jpeg *.png *.gif *.bmp)</source>
        <translation>Bilder (*.jpg *.jpeg *.png *.gif *.bmp)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="673" />
        <source>Background picture</source>
        <translation>Hintergrundbild</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="674" />
        <source>Logo</source>
        <translation>Logo</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="675" />
        <source>Logo place</source>
        <translation>Ort des Logos</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="677" />
        <source>Mouse move</source>
        <translation>Mausbewegung</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="678" />
        <source>Mouse button</source>
        <translation>Maustaste</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="679" />
        <source>Any key</source>
        <translation>Jede Taste</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="680" />
        <source>Esc</source>
        <translation>Esc</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="681" />
        <source>Ends on</source>
        <translation>Endet bei</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="687" />
        <location filename="../studio_window.cpp" line="817" />
        <source>Centre</source>
        <translation>Mitte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="687" />
        <location filename="../studio_window.cpp" line="817" />
        <source>Top left</source>
        <translation>Oben links</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="687" />
        <location filename="../studio_window.cpp" line="817" />
        <source>Top right</source>
        <translation>Oben rechts</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="687" />
        <location filename="../studio_window.cpp" line="817" />
        <source>Top centre</source>
        <translation>Oben Mitte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="687" />
        <location filename="../studio_window.cpp" line="818" />
        <source>Bottom left</source>
        <translation>Unten links</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="688" />
        <location filename="../studio_window.cpp" line="818" />
        <source>Bottom right</source>
        <translation>Unten rechts</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="688" />
        <location filename="../studio_window.cpp" line="818" />
        <source>Bottom centre</source>
        <translation>Unten Mitte</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="688" />
        <source>A new place for every item</source>
        <translation>Für jedes Element ein neuer Ort</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="703" />
        <source>Cannot write the artwork into %1</source>
        <translation>Die Grafiken lassen sich nicht in %1 schreiben</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="708" />
        <source>Change the clock</source>
        <translation>Uhr ändern</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="708" />
        <source>Change the calendar</source>
        <translation>Kalender ändern</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="722" />
        <source>Clock</source>
        <translation>Uhr</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="722" />
        <source>Show a clock</source>
        <translation>Uhr zeigen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="723" />
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="723" />
        <source>Show a calendar</source>
        <translation>Kalender zeigen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="725" />
        <source>May run as a presentation</source>
        <translation>Darf als Präsentation laufen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="726" />
        <source>No clock</source>
        <translation>Keine Uhr</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="727" />
        <source>No calendar</source>
        <translation>Kein Kalender</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="728" />
        <location filename="../studio_window.cpp" line="837" />
        <source>Features</source>
        <translation>Funktionen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="737" />
        <source>Melodies, played in this order while the show runs:</source>
        <translation>Melodien, in dieser Reihenfolge während der Schau gespielt:</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="740" />
        <source>Add...</source>
        <translation>Hinzufügen...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="741" />
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="742" />
        <source>Earlier</source>
        <translation>Früher</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="743" />
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="759" />
        <location filename="../studio_window.cpp" line="764" />
        <source>Add melodies</source>
        <translation>Melodien hinzufügen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="759" />
        <source>Sounds (*.mp3 *.wav *.ogg *.mid *.midi *.wma *.flac)</source>
        <translation>Klänge (*.mp3 *.wav *.ogg *.mid *.midi *.wma *.flac)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="771" />
        <source>Remove melody</source>
        <translation>Melodie entfernen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="782" />
        <source>Move melody</source>
        <translation>Melodie verschieben</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="789" />
        <source>Muted by default</source>
        <translation>Standardmäßig stumm</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="790" />
        <source>Start again after the last</source>
        <translation>Nach der letzten von vorn</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="791" />
        <source>Shuffle</source>
        <translation>Mischen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="792" />
        <source>Videos without sound</source>
        <translation>Videos ohne Ton</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="815" />
        <source>News feeds (one address a line)</source>
        <translation>Nachrichtenquellen (eine Adresse je Zeile)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="816" />
        <source>News place</source>
        <translation>Ort der Nachrichten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="819" />
        <source>Web site</source>
        <translation>Webseite</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="820" />
        <source>Link opened at the end</source>
        <translation>Link am Ende</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="821" />
        <source>Link of F1</source>
        <translation>Link auf F1</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="822" />
        <source>Exit banner</source>
        <translation>Abschiedsbanner</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="823" />
        <source>Link of the exit banner</source>
        <translation>Link des Abschiedsbanners</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="824" />
        <source>Media update address</source>
        <translation>Adresse der Medienaktualisierung</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="825" />
        <source>Media update on</source>
        <translation>Medienaktualisierung an</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="835" />
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="835" />
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="837" />
        <source>Behaviour</source>
        <translation>Verhalten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="838" />
        <source>Pages of the configuration window the user does not see:</source>
        <translation>Seiten des Einstellungsfensters, die der Benutzer nicht sieht:</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="841" />
        <source>Translations (one "English=Translated" a line)</source>
        <translation>Übersetzungen (eine "Englisch=Übersetzt" je Zeile)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="843" />
        <source>Configuration banner (BMP)</source>
        <translation>Banner der Einstellungen (BMP)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="843" />
        <location filename="../studio_window.cpp" line="844" />
        <source>BMP pictures (*.bmp)</source>
        <translation>BMP-Bilder (*.bmp)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="844" />
        <source>Preview picture (BMP)</source>
        <translation>Vorschaubild (BMP)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="850" />
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="851" />
        <source>&amp;New</source>
        <translation>&amp;Neu</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="855" />
        <source>&amp;Open...</source>
        <translation>Ö&amp;ffnen...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="856" />
        <source>Open &amp;recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="857" />
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="858" />
        <source>Save &amp;as...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="860" />
        <source>&amp;Build saver...</source>
        <translation>Schoner &amp;erstellen...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="862" />
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="865" />
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="866" />
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="868" />
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="873" />
        <source>Add &amp;pictures and videos...</source>
        <translation>&amp;Bilder und Videos hinzufügen...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="875" />
        <source>Add pictures and videos</source>
        <translation>Bilder und Videos hinzufügen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="876" />
        <source>Pictures and videos (*.jpg *.jpeg *.png *.gif *.bmp *.tif *.tiff *.webp *.avi *.mpg *.mpeg *.wmv *.asf *.mp4 *.mkv *.webm *.mov *.swf);;All files (*)</source>
        <translation>Bilder und Videos (*.jpg *.jpeg *.png *.gif *.bmp *.tif *.tiff *.webp *.avi *.mpg *.mpeg *.wmv *.asf *.mp4 *.mkv *.webm *.mov *.swf);;Alle Dateien (*)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="879" />
        <source>Add a &amp;folder...</source>
        <translation>&amp;Ordner hinzufügen...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="880" />
        <source>Add a folder</source>
        <translation>Ordner hinzufügen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="884" />
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="887" />
        <source>Move &amp;earlier</source>
        <translation>&amp;Früher</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="888" />
        <source>Move &amp;later</source>
        <translation>&amp;Später</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="890" />
        <source>&amp;Show</source>
        <translation>&amp;Schau</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="891" />
        <source>Restart &amp;preview</source>
        <translation>&amp;Vorschau neu starten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="892" />
        <source>Run &amp;full screen</source>
        <translation>&amp;Vollbild starten</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="894" />
        <source>Main</source>
        <translation>Haupt</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="911" />
        <source>My Screen Saver</source>
        <translation>Mein Bildschirmschoner</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="926" />
        <source>Open project</source>
        <translation>Projekt öffnen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="949" />
        <source>Open saver</source>
        <translation>Schoner öffnen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="954" />
        <source>%1 was taken apart into %2</source>
        <translation>%1 wurde in %2 zerlegt</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="964" />
        <location filename="../studio_window.cpp" line="977" />
        <source>Save project</source>
        <translation>Projekt speichern</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="978" />
        <source>Glimmerbox projects (*.json)</source>
        <translation>Glimmerbox-Projekte (*.json)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="990" />
        <source>Open a project or a saver</source>
        <translation>Projekt oder Schoner öffnen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="991" />
        <source>Projects and savers (*.json *.scr *.exe);;All files (*)</source>
        <translation>Projekte und Schoner (*.json *.scr *.exe);;Alle Dateien (*)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1004" />
        <source>Unsaved changes</source>
        <translation>Ungespeicherte Änderungen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1005" />
        <source>The project has changes that are not saved. Save them?</source>
        <translation>Das Projekt hat ungespeicherte Änderungen. Speichern?</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1044" />
        <source>Untitled</source>
        <translation>Unbenannt</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1083" />
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1085" />
        <source>Flash</source>
        <translation>Flash</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1115" />
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1116" />
        <source>every file of the folder %1</source>
        <translation>jede Datei des Ordners %1</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1118" />
        <source>Missing</source>
        <translation>Fehlt</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1119" />
        <source>the file is missing</source>
        <translation>die Datei fehlt</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1120" />
        <source>%1 (missing)</source>
        <translation>%1 (fehlt)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1127" />
        <source>Left out of the saver: %1</source>
        <translation>Nicht im Schoner: %1</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1129" />
        <source>Caption: %1</source>
        <translation>Beschriftung: %1</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1178" />
        <source>Broken</source>
        <translation>Defekt</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1207" />
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1213" />
        <source>Add a sound...</source>
        <translation>Klang hinzufügen...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1214" />
        <source>Add a mask...</source>
        <translation>Maske hinzufügen...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1242" />
        <location filename="../studio_window.cpp" line="1262" />
        <source>Change %1</source>
        <translation>%1 ändern</translation>
    </message>
    <message numerus="yes">
        <location filename="../studio_window.cpp" line="1296" />
        <source>Add %n file(s)</source>
        <translation>
            <numerusform>%n Datei hinzufügen</numerusform><numerusform>%n Dateien hinzufügen</numerusform></translation>
    </message>
    <message numerus="yes">
        <location filename="../studio_window.cpp" line="1298" />
        <source>%n file(s) left out: not a picture, video, Flash movie or sound</source>
        <translation>
            <numerusform>%n Datei ausgelassen: kein Bild, Video, Flash-Film oder Klang</numerusform><numerusform>%n Dateien ausgelassen: kein Bild, Video, Flash-Film oder Klang</numerusform></translation>
    </message>
    <message numerus="yes">
        <location filename="../studio_window.cpp" line="1311" />
        <source>Remove %n item(s)</source>
        <translation>
            <numerusform>%n Element entfernen</numerusform><numerusform>%n Elemente entfernen</numerusform></translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1325" />
        <source>Reorder items</source>
        <translation>Elemente umordnen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1358" />
        <source>Build saver</source>
        <translation>Schoner erstellen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1358" />
        <source>Screen savers (*.scr)</source>
        <translation>Bildschirmschoner (*.scr)</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1369" />
        <source>%1 is the saver this project was opened from; build under another name</source>
        <translation>%1 ist der Schoner, aus dem dieses Projekt stammt; bitte unter einem anderen Namen erstellen</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1389" />
        <source>Building %1...</source>
        <translation>%1 wird erstellt...</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1433" />
        <source>No preview: %1</source>
        <translation>Keine Vorschau: %1</translation>
    </message>
    <message numerus="yes">
        <location filename="../studio_window.cpp" line="1440" />
        <source>Built %1: %n item(s).</source>
        <translation>
            <numerusform>%1 erstellt: %n Element.</numerusform><numerusform>%1 erstellt: %n Elemente.</numerusform></translation>
    </message>
    <message numerus="yes">
        <location filename="../studio_window.cpp" line="1441" />
        <source>Built %1: %n item(s); left out: </source>
        <translation>
            <numerusform>%1 erstellt: %n Element; ausgelassen: </numerusform><numerusform>%1 erstellt: %n Elemente; ausgelassen: </numerusform></translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1445" />
        <source>Not built: %1</source>
        <translation>Nicht erstellt: %1</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1453" />
        <source>The live preview needs an X11 session; "Run full screen" shows the show.</source>
        <translation>Die Live-Vorschau braucht eine X11-Sitzung; "Vollbild starten" zeigt die Schau.</translation>
    </message>
    <message>
        <location filename="../studio_window.cpp" line="1466" />
        <source>Add pictures to see the show.</source>
        <translation>Bilder hinzufügen, um die Schau zu sehen.</translation>
    </message>
</context>
</TS>