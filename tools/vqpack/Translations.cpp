/*
 * Keeps the setup stub's screen texts for nine languages in one fixed table, and lets the rest of
 * the builder look up a language by name, list every name, or walk all entries. All() builds the
 * table on its first call and returns that same object on every later call. FindTranslation,
 * TranslationLanguages and AllTranslations each walk the table front to back, so the order they
 * report is the table's own order: English first, then de, fr, es, ja, pl, ru, tr and zh-Hans.
 * Nothing adds, removes or changes an entry after construction. So the pointers these functions
 * return stay valid until the program exits, and callers never free them.
 */
#include "Translations.h"

#include <vector>

#include "base/StringList.h"

namespace ux::vqpack {

namespace {

// Line numbers: 0..21 as every package has them, 22..29 the folder and
// cancel texts (a stub without them ignores them), 30 and up the texts of
// storage/PackageTexts.h. Placeholders, "%s", "\n" escapes and the "&"
// of accelerator keys stay as in the English defaults.
const std::vector<TTranslation>& All() {
    static const std::vector<TTranslation> kAll = {
        // English: the stub's own defaults, named so that a setup in several
        // languages can offer it.
        {"en", 1252, {}},
        {"de",
         1252,
         {
             {0, "Installation von <ProductName>"},
             {3, "Dieses Programm installiert <ProductName> auf Ihrem Computer.\\nMöchten Sie fortfahren?"},
             {4, "<ProductName> wird installiert, bitte warten..."},
             {5, "Ordner auswählen"},
             {6, "Wählen Sie den Ordner, in den <ProductName> installiert werden soll:"},
             {8, "Es wurde kein Ordner gewählt.\\nMöchten Sie die Installation beenden?"},
             {9, "Kennwort"},
             {10, "Geben Sie das Kennwort ein, um <ProductName> zu installieren:"},
             {11, "Das Kennwort ist nicht richtig. Bitte versuchen Sie es noch einmal."},
             {12, "&Ja"},
             {13, "&Nein"},
             {14, "Abbrechen"},
             {15, "OK"},
             {22, "Möchten Sie die Installation beenden? Die bisher kopierten Dateien werden entfernt."},
             {24, "&Durchsuchen..."},
             {25, "Bitte geben Sie einen vollständigen Pfad ein, zum Beispiel C:\\Program Files\\<ProductName>."},
             {26,
              "<ProductName> kann nicht in das Stammverzeichnis eines Laufwerks oder in den Windows-Ordner installiert "
              "werden. Bitte wählen Sie einen anderen Ordner."},
             {27, "Dieser Ordner kann nicht erstellt werden. Bitte wählen Sie einen anderen Ordner."},
             {28, "Installation abgebrochen. Es wurde nichts installiert."},
             {31, "Information"},
             {32, "Bestätigung"},
             {33, "Fehler"},
             {34, "Lizenzvereinbarung"},
             {35,
              "Akzeptieren Sie alle Bedingungen der vorstehenden Lizenzvereinbarung? Wenn Sie Nein wählen, "
              "wird das Setup beendet. Um fortzufahren, müssen Sie diese Vereinbarung akzeptieren."},
             {36, "Die Installation ist abgeschlossen."},
             {37, "Die Installation wurde abgebrochen."},
             {38, "Soll %s vor dem Fortfahren von Ihrem System entfernt werden? (empfohlen)"},
             {39,
              "Die Datei kann nicht geschrieben werden:\\n\"%s\"\\n\\nMögliche Ursachen:\\n1. Der Datenträger "
              "ist voll oder nicht erreichbar.\\n2. Die Datei wird vom System oder einem anderen Programm "
              "verwendet.\\n3. Die Quelldaten sind beschädigt.\\n\\nTIPP: Wenn der Datenträger erreichbar ist "
              "und genug Platz hat,\\nstarten Sie den Computer neu und versuchen Sie es noch einmal.\\nWenn das "
              "Problem bleibt, wenden Sie sich an den Hersteller des Produkts."},
             {40,
              "Die Dateien wurden erfolgreich entpackt.\\n\\nEinige Dateien sind vom System gesperrt; sie "
              "werden\\nnach einem Neustart des Computers aktualisiert.\\n"},
             {41,
              "Um dieses Programm zu installieren, benötigen Sie\\nAdministratorrechte.\\nBitte melden Sie sich "
              "als Administrator an\\nund starten Sie das Setup erneut."},
             {42, "Soll dieses Programm allen Benutzern\\ndieses Computers zur Verfügung stehen?"},
             {43, "Komponenten werden installiert. Bitte warten..."},
             {44, "Möchten Sie %s und alle zugehörigen Komponenten vollständig entfernen?"},
             {45, "Deinstallation von %s"},
             {46, "%s wird entfernt..."},
             {47, "Komponenten werden abgemeldet..."},
             {48, "Dateien werden entfernt..."},
             {49, "Ordner werden entfernt..."},
             {50, "Registrierungseinträge werden entfernt..."},
             {51, "%s wurde erfolgreich von Ihrem Computer entfernt."},
             {52, "%s wurde entfernt, aber einige Elemente konnten nicht entfernt werden."},
             {53, "In Verwendung, werden beim Neustart des Computers entfernt:"},
             {54, "Ordner nicht leer, beibehalten:"},
             {55, "Abgelehnt, vom Deinstallationsprogramm nie entfernt:"},
             {56, "Konnte nicht entfernt werden:"},
             {57, "&Ja"},
             {58, "&Nein"},
             {59, "%s deinstallieren"},
             {60, "%s wird entfernt"},
             {61, "Der Eintrag des Produkts wird entfernt..."},
             {62,
              "%s wurde entfernt. Einige Dateien werden verwendet; sie werden beim Neustart des Computers entfernt."},
             {63,
              "%s bleibt in der Liste der installierten Programme, damit es erneut entfernt werden kann, sobald die "
              "obigen Elemente frei sind."},
             {64, "Beschädigte Zeilen der Deinstallationsdatei, übersprungen:"},
             {65, "Hinweise:"},
             {66, "... und %s weitere"},
             {67,
              "Internet Setup hat festgestellt, dass für die Verwendung von %s auf Ihrem Computer zusätzliche "
              "Systemkomponenten installiert werden müssen.\\n\\nWie möchten Sie fortfahren?"},
             {68,
              "Setup erstellt auf Ihrem Windows-Desktop\\ndie HTML-Datei \"%s\"\\nmit Anweisungen zum "
              "Herunterladen.\\n\\nMöchten Sie fortfahren?"},
             {69, "Herunterzuladende Komponente"},
             {70, "Größe"},
             {71, "Webadresse"},
             {72, "&Download"},
             {73, "&Abbrechen"},
             {74,
              "Um die benötigten Komponenten aus dem Internet herunterzuladen, klicken Sie auf Download. Um das "
              "Setup abzubrechen, klicken Sie auf Abbrechen.\\n\\nHINWEIS: Schlägt es fehl, können Sie das Setup "
              "jederzeit wiederholen und die Komponenten manuell oder automatisch herunterladen."},
             {75,
              "Internet Setup bereitet das Herunterladen der benötigten Komponenten vor. Bitte warten...\\n\\nSie "
              "können das Setup jederzeit mit Abbrechen beenden. Ein unterbrochenes Herunterladen lässt sich später "
              "fortsetzen."},
             {76, "Bitte wählen Sie den Ordner, der die benötigten Komponenten enthält..."},
             {77,
              "Damit wird das Setup beendet. Sie können es später fortsetzen.\\n\\nMöchten Sie das Setup wirklich "
              "beenden?"},
             {78, "Wird beendet. Bitte warten..."},
             {79, "Herunterladen der Komponenten wird vorbereitet"},
             {80, "Verbindung mit dem Internet wird hergestellt..."},
             {81, "%s wird heruntergeladen ..."},
             {82, "Gesamtgröße %s. Downloadzeit mit 28,8-Modem: %s"},
             {83,
              "Die Komponente \"%s\" in \\n\"%s\" ist beschädigt. Bitte laden Sie sie erneut herunter.\\n\\nWenn "
              "das Problem bestehen bleibt, wenden Sie sich bitte an den Morvane-Support."},
             {84, "Die Datei \"%s\" wurde nicht gefunden"},
             {85, "Std."},
             {86, "Min."},
             {87, "Sek."},
             {88, "Automatisch aus dem Internet &herunterladen"},
             {89, "&Manuell herunterladen, Anleitung anzeigen..."},
             {90, "&Bereits heruntergeladene Dateien verwenden"},
             {91, "%s % fertig (%s)"},
             {92, "Die Installation von %s läuft bereits."},
             {93,
              "Dieser Computer nimmt keine Pfade mit mehr als 259 Zeichen an, und das Produkt bräuchte "
              "einen:\\n\\n%s\\n\\nBitte installieren Sie es in einen kürzeren Ordner."},
             {94,
              "setup.exe [/S] [/PASSWORD=Text] [/LOG=Datei] [/LANG=Code] [/ALLUSERS | /CURRENTUSER] [/D=Ordner]\\n\\n"
              "/S\\tohne jedes Fenster installieren; der Exit-Code nennt das Ergebnis\\n"
              "/PASSWORD=Text\\tdas Kennwort eines geschützten Pakets\\n"
              "/LOG=Datei\\tdas Protokoll des Setups in diese Datei schreiben (Pfad mit Leerzeichen in Anführungszeichen)\\n"
              "/LANG=Code\\tdie Sprache der Texte des Setups, eine der im Paket enthaltenen (etwa de, fr, ja)\\n"
              "/ALLUSERS\\tfür alle Benutzer des Computers installieren (ein Setup, das die Wahl lässt)\\n"
              "/CURRENTUSER\\tnur für Sie installieren, ohne Administratorrechte (ein Setup, das die Wahl lässt)\\n"
              "/D=Ordner\\tder Zielordner: immer zuletzt, nie in Anführungszeichen, Leerzeichen erlaubt\\n"
              "/wnd:N\\tan das Host-Fenster N melden, statt den Fortschritt zu zeigen\\n"
              "/?\\tdiese Liste\\n"
              "\\nExit-Codes:\\n"
              "0\\tinstalliert\\n"
              "1\\tvon der Person beendet; nichts installiert\\n"
              "2\\tvon der Client-Bibliothek des Pakets beendet\\n"
              "8\\tfehlgeschlagen oder abgelehnt; nichts installiert\\n"
              "1618\\tein anderes Setup dieses Produkts läuft; nichts getan\\n"
              "3010\\tinstalliert; der Computer muss neu gestartet werden"},
             {95, "Das Setup kann nicht fortgesetzt werden. Die Ursache (für den Support des Herstellers):"},
             {98, "Für wen installieren"},
             {99, "Für wen soll <ProductName> installiert werden?"},
             {100, "Nur für &mich (keine Administratorrechte nötig)"},
             {101, "Für &alle Benutzer dieses Computers"},
             {102, "<ProductName> wird nur für Sie installiert, daher muss sein Ordner in Ihrem Benutzerprofil liegen, zum Beispiel %s."},
         }},
        {"fr",
         1252,
         {
             {0, "Installation de <ProductName>"},
             {3, "Ce programme va installer <ProductName> sur votre ordinateur.\\nVoulez-vous continuer ?"},
             {4, "Installation de <ProductName> en cours, veuillez patienter..."},
             {5, "Choisir un dossier"},
             {6, "Choisissez le dossier dans lequel <ProductName> sera installé :"},
             {8, "Aucun dossier n'a été choisi.\\nVoulez-vous quitter l'installation ?"},
             {9, "Mot de passe"},
             {10, "Entrez le mot de passe pour installer <ProductName> :"},
             {11, "Le mot de passe est incorrect. Veuillez réessayer."},
             {12, "&Oui"},
             {13, "&Non"},
             {14, "Annuler"},
             {15, "OK"},
             {22, "Voulez-vous arrêter l'installation ? Les fichiers déjà copiés seront supprimés."},
             {24, "&Parcourir..."},
             {25, "Veuillez saisir un chemin complet, par exemple C:\\Program Files\\<ProductName>."},
             {26,
              "<ProductName> ne peut pas être installé à la racine d'un lecteur ni dans le dossier Windows. Veuillez "
              "choisir un autre dossier."},
             {27, "Ce dossier ne peut pas être créé. Veuillez choisir un autre dossier."},
             {28, "Installation interrompue. Rien n'a été installé."},
             {31, "Information"},
             {32, "Confirmation"},
             {33, "Erreur"},
             {34, "Contrat de licence"},
             {35,
              "Acceptez-vous toutes les conditions du contrat de licence ci-dessus ? Si vous choisissez Non, "
              "l'installation se fermera. Pour continuer, vous devez accepter ce contrat."},
             {36, "Installation terminée."},
             {37, "Installation interrompue."},
             {38, "Voulez-vous que l'installation supprime %s de votre système avant de continuer ? (recommandé)"},
             {39,
              "Impossible d'écrire le fichier :\\n\"%s\"\\n\\nCauses possibles :\\n1. Le disque est plein ou "
              "inaccessible.\\n2. Le fichier est utilisé par le système ou un autre programme.\\n3. Les données "
              "source sont endommagées.\\n\\nCONSEIL : si le disque est accessible et dispose d'assez "
              "d'espace,\\nredémarrez l'ordinateur, puis réessayez.\\nSi le problème persiste, contactez "
              "l'éditeur du produit."},
             {40,
              "Les fichiers ont été extraits.\\n\\nCertains fichiers sont verrouillés par le système ; ils "
              "seront\\nmis à jour au prochain redémarrage de l'ordinateur.\\n"},
             {41,
              "Pour installer ce programme, vous devez disposer\\ndes droits d'administrateur.\\nConnectez-vous "
              "en tant qu'administrateur,\\npuis relancez l'installation."},
             {42, "Voulez-vous rendre ce programme disponible\\npour tous les utilisateurs de cet ordinateur ?"},
             {43, "Installation des composants. Veuillez patienter..."},
             {44, "Voulez-vous supprimer complètement %s et tous ses composants ?"},
             {45, "Désinstallation de %s"},
             {46, "Suppression de %s..."},
             {47, "Désinscription des composants..."},
             {48, "Suppression des fichiers..."},
             {49, "Suppression des dossiers..."},
             {50, "Suppression des entrées du registre..."},
             {51, "%s a été supprimé de votre ordinateur."},
             {52, "%s a été supprimé, mais certains éléments n'ont pas pu l'être."},
             {53, "En cours d'utilisation, supprimés au redémarrage :"},
             {54, "Dossiers non vides, conservés :"},
             {55, "Refusés, jamais supprimés par le programme de désinstallation :"},
             {56, "Impossible à supprimer :"},
             {57, "&Oui"},
             {58, "&Non"},
             {59, "Désinstaller %s"},
             {60, "Suppression de %s"},
             {61, "Suppression de l'entrée du produit..."},
             {62,
              "%s a été supprimé. Certains fichiers sont en cours d'utilisation ; ils seront supprimés au redémarrage "
              "de l'ordinateur."},
             {63,
              "%s reste dans la liste des programmes installés, afin de pouvoir être supprimé à nouveau lorsque les "
              "éléments ci-dessus seront libérés."},
             {64, "Lignes endommagées du fichier de désinstallation, ignorées :"},
             {65, "Remarques :"},
             {66, "... et %s de plus"},
             {67,
              "Internet Setup a détecté que, pour utiliser %s sur votre ordinateur, vous devez installer des "
              "composants système supplémentaires.\\n\\nComment voulez-vous continuer ?"},
             {68,
              "L'installation va créer sur votre Bureau Windows\\nle fichier HTML \"%s\"\\ncontenant les instructions "
              "de téléchargement.\\n\\nVoulez-vous continuer ?"},
             {69, "Composant à télécharger"},
             {70, "Taille"},
             {71, "Adresse Web"},
             {72, "&Télécharger"},
             {73, "&Abandonner"},
             {74,
              "Pour télécharger les composants requis depuis Internet, cliquez sur Télécharger. Pour abandonner "
              "l'installation, cliquez sur Abandonner.\\n\\nREMARQUE : en cas d'échec, vous pouvez relancer "
              "l'installation à tout moment et télécharger les composants manuellement ou automatiquement."},
             {75,
              "Internet Setup prépare le téléchargement des composants requis. Veuillez patienter...\\n\\nPour arrêter "
              "l'installation à tout moment, cliquez sur Abandonner. Vous pourrez reprendre le téléchargement "
              "interrompu plus tard."},
             {76, "Veuillez choisir le dossier contenant les composants requis..."},
             {77,
              "L'installation va s'arrêter. Vous pourrez la reprendre plus tard.\\n\\nVoulez-vous vraiment quitter "
              "l'installation ?"},
             {78, "Arrêt en cours. Veuillez patienter..."},
             {79, "Préparation du téléchargement des composants"},
             {80, "Connexion à Internet..."},
             {81, "Téléchargement de %s ..."},
             {82, "Taille totale %s. Téléchargement avec un modem 28,8 : %s"},
             {83,
              "Le composant \"%s\" dans \\n\"%s\" est endommagé. Veuillez le télécharger à nouveau.\\n\\nSi le "
              "problème persiste, veuillez contacter le support de Morvane."},
             {84, "Le fichier \"%s\" est introuvable"},
             {85, "h"},
             {86, "min"},
             {87, "s"},
             {88, "&Télécharger automatiquement depuis Internet"},
             {89, "Télécharger &manuellement, voir comment..."},
             {90, "&Utiliser les fichiers déjà téléchargés"},
             {91, "%s % effectués (%s)"},
             {92, "L'installation de %s est déjà en cours."},
             {93,
              "Cet ordinateur n'accepte pas les chemins de plus de 259 caractères, et le produit en aurait besoin "
              ":\\n\\n%s\\n\\nVeuillez l'installer dans un dossier plus court."},
             {94,
              "setup.exe [/S] [/PASSWORD=texte] [/LOG=fichier] [/LANG=code] [/ALLUSERS | /CURRENTUSER] [/D=dossier]\\n\\n"
              "/S\\tinstaller sans aucune fenêtre ; le code de sortie donne le résultat\\n"
              "/PASSWORD=texte\\tle mot de passe d'un paquet protégé\\n"
              "/LOG=fichier\\técrire le journal de l'installation dans ce fichier (chemin avec espaces entre guillemets)\\n"
              "/LANG=code\\tla langue des textes de l'installation, l'une de celles du paquet (par exemple de, fr, ja)\\n"
              "/ALLUSERS\\tinstaller pour tous les utilisateurs de l'ordinateur (une installation qui laisse le choix)\\n"
              "/CURRENTUSER\\tinstaller pour vous seul, sans droits d'administrateur (une installation qui laisse le choix)\\n"
              "/D=dossier\\tle dossier cible : toujours en dernier, jamais entre guillemets, espaces permis\\n"
              "/wnd:N\\trendre compte à la fenêtre hôte N au lieu d'afficher la progression\\n"
              "/?\\tcette liste\\n"
              "\\nCodes de sortie :\\n"
              "0\\tinstallé\\n"
              "1\\tarrêté par la personne ; rien n'a été installé\\n"
              "2\\tarrêté par la bibliothèque cliente du paquet\\n"
              "8\\téchec ou refus ; rien n'a été installé\\n"
              "1618\\tune autre installation de ce produit est en cours ; rien n'a été fait\\n"
              "3010\\tinstallé ; l'ordinateur doit redémarrer pour terminer"},
             {95, "L'installation ne peut pas continuer. La cause (pour le support de l'éditeur) :"},
             {98, "Installer pour qui"},
             {99, "Pour qui <ProductName> doit-il être installé ?"},
             {100, "Pour &moi uniquement (aucun droit d'administrateur requis)"},
             {101, "Pour &tous les utilisateurs de cet ordinateur"},
             {102, "<ProductName> est installé pour vous seul : son dossier doit donc se trouver dans votre profil utilisateur, par exemple %s."},
         }},
        {"es",
         1252,
         {
             {0, "Instalación de <ProductName>"},
             {3, "Este programa instalará <ProductName> en su equipo.\\n¿Desea continuar?"},
             {4, "Instalando <ProductName>, espere por favor..."},
             {5, "Seleccionar carpeta"},
             {6, "Elija la carpeta donde se instalará <ProductName>:"},
             {8, "No se eligió ninguna carpeta.\\n¿Desea salir de la instalación?"},
             {9, "Contraseña"},
             {10, "Escriba la contraseña para instalar <ProductName>:"},
             {11, "La contraseña no es correcta. Inténtelo de nuevo."},
             {12, "&Sí"},
             {13, "&No"},
             {14, "Cancelar"},
             {15, "Aceptar"},
             {22, "¿Desea detener la instalación? Se quitarán los archivos copiados hasta ahora."},
             {24, "&Examinar..."},
             {25, "Escriba una ruta completa, por ejemplo C:\\Program Files\\<ProductName>."},
             {26,
              "<ProductName> no se puede instalar en la raíz de una unidad ni en la carpeta de Windows. Elija otra "
              "carpeta."},
             {27, "No se puede crear esta carpeta. Elija otra carpeta."},
             {28, "Instalación cancelada. No se instaló nada."},
             {31, "Información"},
             {32, "Confirmación"},
             {33, "Error"},
             {34, "Contrato de licencia"},
             {35,
              "¿Acepta todos los términos del contrato de licencia anterior? Si elige No, la instalación se "
              "cerrará. Para continuar debe aceptar este contrato."},
             {36, "Instalación completada."},
             {37, "Instalación cancelada."},
             {38, "¿Desea que la instalación quite %s de su sistema antes de continuar? (recomendado)"},
             {39,
              "No se puede escribir el archivo:\\n\"%s\"\\n\\nPosibles causas:\\n1. El disco está lleno o no es "
              "accesible.\\n2. El archivo está en uso por el sistema u otro programa.\\n3. Los datos de origen "
              "están dañados.\\n\\nSUGERENCIA: si el disco es accesible y tiene espacio suficiente,\\nreinicie "
              "el equipo e inténtelo de nuevo.\\nSi el problema continúa, póngase en contacto con el fabricante."},
             {40,
              "Los archivos se extrajeron correctamente.\\n\\nAlgunos archivos están bloqueados por el sistema; "
              "se\\nactualizarán cuando reinicie el equipo.\\n"},
             {41,
              "Para instalar este programa necesita\\nderechos de administrador.\\nInicie sesión como "
              "administrador\\ny vuelva a ejecutar la instalación."},
             {42, "¿Desea que este programa esté disponible\\npara todos los usuarios de este equipo?"},
             {43, "Instalando componentes. Espere por favor..."},
             {44, "¿Desea quitar por completo %s y todos sus componentes?"},
             {45, "Desinstalación de %s"},
             {46, "Quitando %s..."},
             {47, "Anulando el registro de componentes..."},
             {48, "Quitando archivos..."},
             {49, "Quitando carpetas..."},
             {50, "Quitando entradas del registro..."},
             {51, "%s se quitó correctamente de su equipo."},
             {52, "%s se quitó, pero algunos elementos no se pudieron quitar."},
             {53, "En uso, se quitarán al reiniciar el equipo:"},
             {54, "Carpetas no vacías, conservadas:"},
             {55, "Rechazados, nunca los quita el desinstalador:"},
             {56, "No se pudieron quitar:"},
             {57, "&Sí"},
             {58, "&No"},
             {59, "Desinstalar %s"},
             {60, "Quitando %s"},
             {61, "Quitando la entrada del producto..."},
             {62, "%s se quitó. Algunos archivos están en uso; se quitarán al reiniciar el equipo."},
             {63,
              "%s sigue en la lista de programas instalados para poder quitarlo de nuevo cuando los elementos "
              "anteriores queden libres."},
             {64, "Líneas dañadas del archivo de desinstalación, omitidas:"},
             {65, "Notas:"},
             {66, "... y %s más"},
             {67,
              "Internet Setup ha detectado que, para usar %s en su equipo, debe instalar componentes adicionales del "
              "sistema.\\n\\n¿Cómo desea continuar?"},
             {68,
              "El programa de instalación creará en su escritorio de Windows\\nel archivo HTML \"%s\"\\ncon las "
              "instrucciones de descarga.\\n\\n¿Desea continuar?"},
             {69, "Componente que descargar"},
             {70, "Tamaño"},
             {71, "Dirección web"},
             {72, "&Descargar"},
             {73, "&Cancelar"},
             {74,
              "Para descargar de Internet los componentes necesarios, haga clic en Descargar. Para cancelar la "
              "instalación, haga clic en Cancelar.\\n\\nNOTA: si falla, puede repetir la instalación en cualquier "
              "momento y descargar los componentes de forma manual o automática."},
             {75,
              "Internet Setup está preparando la descarga de los componentes necesarios. Espere, por "
              "favor...\\n\\nPara terminar la instalación en cualquier momento, haga clic en Cancelar. Podrá continuar "
              "la descarga interrumpida más tarde."},
             {76, "Seleccione la carpeta que contiene los componentes necesarios..."},
             {77,
              "Esto terminará la instalación. Podrá continuarla más tarde.\\n\\n¿Seguro que desea salir de la "
              "instalación?"},
             {78, "Terminando. Espere, por favor..."},
             {79, "Preparando la descarga de los componentes"},
             {80, "Conectando con Internet..."},
             {81, "Descargando %s ..."},
             {82, "Tamaño total %s. Descarga con un módem de 28,8: %s"},
             {83,
              "El componente \"%s\" en \\n\"%s\" está dañado. Descárguelo de nuevo.\\n\\nSi el problema "
              "continúa, póngase en contacto con el soporte de Morvane."},
             {84, "No se encontró el archivo \"%s\""},
             {85, "h"},
             {86, "min"},
             {87, "s"},
             {88, "&Descargar automáticamente de Internet"},
             {89, "Descargar &manualmente, mostrar cómo..."},
             {90, "&Usar archivos locales ya descargados"},
             {91, "%s % completado (%s)"},
             {92, "La instalación de %s ya está en curso."},
             {93,
              "Este equipo no acepta rutas de más de 259 caracteres, y el producto necesitaría "
              "una:\\n\\n%s\\n\\nInstálelo en una carpeta más corta."},
             {94,
              "setup.exe [/S] [/PASSWORD=texto] [/LOG=archivo] [/LANG=código] [/ALLUSERS | /CURRENTUSER] [/D=carpeta]\\n\\n"
              "/S\\tinstalar sin ninguna ventana; el código de salida indica el resultado\\n"
              "/PASSWORD=texto\\tla contraseña de un paquete protegido\\n"
              "/LOG=archivo\\tescribir el registro de la instalación en este archivo (ruta con espacios entre comillas)\\n"
              "/LANG=código\\tel idioma de los textos de la instalación, uno de los que lleva el paquete (p. ej. de, fr, ja)\\n"
              "/ALLUSERS\\tinstalar para todos los usuarios del equipo (una instalación que permite elegir)\\n"
              "/CURRENTUSER\\tinstalar solo para usted, sin derechos de administrador (una instalación que permite elegir)\\n"
              "/D=carpeta\\tla carpeta de destino: siempre al final, nunca entre comillas, admite espacios\\n"
              "/wnd:N\\tinformar a la ventana anfitriona N en lugar de mostrar el progreso\\n"
              "/?\\testa lista\\n"
              "\\nCódigos de salida:\\n"
              "0\\tinstalado\\n"
              "1\\tdetenido por la persona; no se instaló nada\\n"
              "2\\tdetenido por la biblioteca cliente del paquete\\n"
              "8\\terror o rechazo; no se instaló nada\\n"
              "1618\\totra instalación de este producto está en curso; no se hizo nada\\n"
              "3010\\tinstalado; el equipo debe reiniciarse para completarlo"},
             {95, "La instalación no puede continuar. La causa (para el soporte del fabricante):"},
             {98, "Instalar para quién"},
             {99, "¿Para quién se debe instalar <ProductName>?"},
             {100, "Solo para &mí (no se necesitan derechos de administrador)"},
             {101, "Para &todos los usuarios de este equipo"},
             {102, "<ProductName> se instala solo para usted, por lo que su carpeta debe estar dentro de su perfil de usuario, por ejemplo %s."},
         }},
        {"ja",
         932,
         {
             {0, "<ProductName> セットアップ"},
             {3, "<ProductName> をこのコンピューターにインストールします。\\n続行しますか?"},
             {4, "<ProductName> をインストールしています。しばらくお待ちください..."},
             {5, "フォルダーの選択"},
             {6, "<ProductName> をインストールするフォルダーを選択してください:"},
             {8, "フォルダーが選択されていません。\\nセットアップを終了しますか?"},
             {9, "パスワード"},
             {10, "<ProductName> をインストールするにはパスワードを入力してください:"},
             {11, "パスワードが正しくありません。もう一度入力してください。"},
             {12, "はい(&Y)"},
             {13, "いいえ(&N)"},
             {14, "キャンセル"},
             {15, "OK"},
             {22, "セットアップを中止しますか? これまでにコピーされたファイルは削除されます。"},
             {24, "参照(&B)..."},
             {25, "C:\\Program Files\\<ProductName> のような完全なパスを入力してください。"},
             {26,
              "<ProductName> はドライブのルートや Windows "
              "フォルダーにはインストールできません。別のフォルダーを選択してください。"},
             {27, "このフォルダーは作成できません。別のフォルダーを選択してください。"},
             {28, "セットアップを中止しました。何もインストールされていません。"},
             {31, "情報"},
             {32, "確認"},
             {33, "エラー"},
             {34, "使用許諾契約"},
             {35,
              "上記の使用許諾契約のすべての条項に同意しますか? [いいえ] を選ぶとセットアップを終了します。"
              "続行するには、この契約に同意する必要があります。"},
             {36, "セットアップが完了しました。"},
             {37, "セットアップを中止しました。"},
             {38, "続行する前に、既存の %s をシステムから削除しますか? (推奨)"},
             {39,
              "ファイルに書き込めません:\\n\"%s\"\\n\\n考えられる原因:\\n1. ディスクがいっぱいか、アクセスでき"
              "ません。\\n2. ファイルがシステムまたは他のプログラムで使用中です。\\n3. 元のデータが壊れていま"
              "す。\\n\\nヒント: ディスクにアクセスでき、空き容量が足りている場合は、\\nコンピューターを再起動"
              "してからもう一度お試しください。\\n問題が解決しない場合は、製品の販売元にお問い合わせください。"},
             {40,
              "ファイルは正常に展開されました。\\n\\n一部のファイルはシステムによってロックされています。"
              "\\nコンピューターの再起動後に更新されます。\\n"},
             {41,
              "このプログラムをインストールするには\\n管理者権限が必要です。\\n管理者としてログオンしてから、"
              "\\nセットアップをもう一度実行してください。"},
             {42, "このプログラムをこのコンピューターの\\nすべてのユーザーが使用できるようにしますか?"},
             {43, "コンポーネントをインストールしています。しばらくお待ちください..."},
             {44, "%s とそのすべてのコンポーネントを完全に削除しますか?"},
             {45, "%s のアンインストール"},
             {46, "%s を削除しています..."},
             {47, "コンポーネントの登録を解除しています..."},
             {48, "ファイルを削除しています..."},
             {49, "フォルダーを削除しています..."},
             {50, "レジストリ エントリを削除しています..."},
             {51, "%s はコンピューターから正常に削除されました。"},
             {52, "%s は削除されましたが、一部の項目を削除できませんでした。"},
             {53, "使用中 (再起動時に削除されます):"},
             {54, "空でないため残したフォルダー:"},
             {55, "拒否 (アンインストーラーは削除しません):"},
             {56, "削除できなかった項目:"},
             {57, "はい(&Y)"},
             {58, "いいえ(&N)"},
             {59, "%s のアンインストール"},
             {60, "%s を削除しています"},
             {61, "製品のエントリを削除しています..."},
             {62, "%s は削除されました。一部のファイルは使用中のため、コンピューターの再起動時に削除されます。"},
             {63,
              "上記の項目が使用されなくなったら再度削除できるように、%s "
              "はインストールされているプログラムの一覧に残ります。"},
             {64, "アンインストール データ ファイルの壊れた行 (スキップしました):"},
             {65, "注意:"},
             {66, "... ほか %s 件"},
             {67,
              "%s をお使いのコンピュータで使用するには、追加のシステム "
              "コンポーネントをインストールする必要があります。\\n\\nどのように続行しますか?"},
             {68,
              "Windows のデスクトップに、ダウンロード手順を記した\\nHTML ファイル \"%s\" "
              "を作成します。\\n\\n続行しますか?"},
             {69, "ダウンロードするコンポーネント"},
             {70, "サイズ"},
             {71, "Web の場所"},
             {72, "ダウンロード(&D)"},
             {73, "中止(&A)"},
             {74,
              "必要なコンポーネントをインターネットからダウンロードするには、[ダウンロード] "
              "をクリックしてください。セットアップを中止するには、[中止] をクリックしてください。\\n\\n注意: "
              "失敗した場合は、いつでもセットアップをやり直し、コンポーネントを手動または自動でダウンロードできます。"},
             {75,
              "必要なコンポーネントのダウンロードを準備しています。しばらくお待ちください..."
              "\\n\\nセットアップはいつでも [中止] "
              "をクリックして終了できます。中断したダウンロードは後で続行できます。"},
             {76, "必要なコンポーネントを含むフォルダを選択してください..."},
             {77, "セットアップを終了します。後で続行できます。\\n\\nセットアップを終了してもよろしいですか?"},
             {78, "終了しています。しばらくお待ちください..."},
             {79, "コンポーネントのダウンロードを準備しています"},
             {80, "インターネットに接続しています..."},
             {81, "%s をダウンロードしています ..."},
             {82, "合計サイズ %s。28.8 モデムでのダウンロード時間: %s"},
             {83,
              "コンポーネント \"%s\" (\\n\"%s\") は破損しています。もう一度ダウンロードしてください。\\n\\n"
              "問題が解決しない場合は、Morvane サポートにお問い合わせください。"},
             {84, "ファイル \"%s\" が見つかりません"},
             {85, "時間"},
             {86, "分"},
             {87, "秒"},
             {88, "インターネットから自動的にダウンロードする(&D)"},
             {89, "手動でダウンロードする (方法を表示)(&M)"},
             {90, "ダウンロード済みのファイルを使う(&U)"},
             {91, "%s% 完了 (%s)"},
             {92, "%s のセットアップは既に実行中です。"},
             {93,
              "このコンピューターは 259 "
              "文字を超えるパスを受け付けませんが、この製品には必要です:\\n\\n%"
              "s\\n\\nもっと短いフォルダーにインストールしてください。"},
             {94,
              "setup.exe [/S] [/PASSWORD=テキスト] [/LOG=ファイル] [/LANG=コード] [/ALLUSERS | /CURRENTUSER] [/D=フォルダー]\\n\\n"
              "/S\\tウィンドウを表示せずにインストールします。結果は終了コードで示されます\\n"
              "/PASSWORD=テキスト\\t保護されたパッケージのパスワード\\n"
              "/LOG=ファイル\\tセットアップのログをこのファイルに書き込みます (空白を含むパスは引用符で囲みます)\\n"
              "/LANG=コード\\tセットアップの表示言語。パッケージに含まれる言語から指定します (例: de、fr、ja)\\n"
              "/ALLUSERS\\tコンピューターのすべてのユーザー用にインストール (選択できるセットアップ)\\n"
              "/CURRENTUSER\\t自分専用に、管理者権限なしでインストール (選択できるセットアップ)\\n"
              "/D=フォルダー\\tインストール先フォルダー: 常に最後に指定し、引用符で囲みません。空白を含めることができます\\n"
              "/wnd:N\\t進行状況を表示せずにホスト ウィンドウ N に通知します\\n"
              "/?\\tこの一覧\\n"
              "\\n終了コード:\\n"
              "0\\tインストールされました\\n"
              "1\\tユーザーが中止しました。何もインストールされていません\\n"
              "2\\tパッケージのクライアント ライブラリが中止しました\\n"
              "8\\t失敗または拒否されました。何もインストールされていません\\n"
              "1618\\tこの製品の別のセットアップが実行中です。何も行われていません\\n"
              "3010\\tインストールされました。完了するにはコンピューターの再起動が必要です"},
             {95, "セットアップを続行できません。原因 (製品の販売元のサポート向け):"},
             {98, "インストール対象"},
             {99, "<ProductName> を誰のためにインストールしますか?"},
             {100, "自分のみ(&M) (管理者権限は不要)"},
             {101, "このコンピューターを使うすべてのユーザー(&E)"},
             {102, "<ProductName> はあなた専用にインストールされるため、フォルダーはユーザー プロファイル内 (例: %s) にする必要があります。"},
         }},
        {"pl",
         1250,
         {
             {0, "Instalacja programu <ProductName>"},
             {3, "Program <ProductName> zostanie zainstalowany na tym komputerze.\\nCzy chcesz kontynuować?"},
             {4, "Instalowanie programu <ProductName>, proszę czekać..."},
             {5, "Wybierz folder"},
             {6, "Wybierz folder, w którym ma zostać zainstalowany program <ProductName>:"},
             {8, "Nie wybrano folderu.\\nCzy chcesz zakończyć instalację?"},
             {9, "Hasło"},
             {10, "Wprowadź hasło, aby zainstalować program <ProductName>:"},
             {11, "Hasło jest nieprawidłowe. Spróbuj ponownie."},
             {12, "&Tak"},
             {13, "&Nie"},
             {14, "Anuluj"},
             {15, "OK"},
             {22, "Czy chcesz przerwać instalację? Skopiowane dotąd pliki zostaną usunięte."},
             {24, "&Przeglądaj..."},
             {25, "Wpisz pełną ścieżkę, na przykład C:\\Program Files\\<ProductName>."},
             {26,
              "Programu <ProductName> nie można zainstalować w katalogu głównym dysku ani w folderze Windows. Wybierz "
              "inny folder."},
             {27, "Nie można utworzyć tego folderu. Wybierz inny folder."},
             {28, "Instalacja została przerwana. Niczego nie zainstalowano."},
             {31, "Informacja"},
             {32, "Potwierdzenie"},
             {33, "Błąd"},
             {34, "Umowa licencyjna"},
             {35,
              "Czy akceptujesz wszystkie postanowienia powyższej umowy licencyjnej? Jeśli wybierzesz Nie, instalator "
              "zostanie zamknięty. Aby kontynuować, musisz zaakceptować tę umowę."},
             {36, "Instalacja została zakończona."},
             {37, "Instalacja została przerwana."},
             {38, "Czy przed kontynuowaniem usunąć z systemu istniejący program %s? (zalecane)"},
             {39,
              "Nie można zapisać pliku:\\n\"%s\"\\n\\nMożliwe przyczyny:\\n1. Dysk jest pełny lub niedostępny.\\n2. "
              "Plik jest używany przez system lub inny program.\\n3. Dane źródłowe są uszkodzone.\\n\\nWSKAZÓWKA: "
              "Jeśli dysk jest dostępny i ma dość wolnego\\nmiejsca, uruchom ponownie komputer i spróbuj\\njeszcze "
              "raz. Jeśli problem nie ustąpi,\\nskontaktuj się z producentem programu."},
             {40,
              "Pliki zostały pomyślnie wyodrębnione.\\n\\nNiektóre pliki są zablokowane przez system; "
              "zostaną\\nzaktualizowane po ponownym uruchomieniu komputera.\\n"},
             {41,
              "Do zainstalowania tego programu potrzebne są\\nuprawnienia administratora.\\nZaloguj się do systemu "
              "jako administrator\\ni ponownie uruchom instalację."},
             {42, "Czy ten program ma być dostępny\\ndla wszystkich użytkowników tego komputera?"},
             {43, "Instalowanie składników. Proszę czekać..."},
             {44, "Czy chcesz całkowicie usunąć program %s i wszystkie jego składniki?"},
             {45, "Dezinstalacja programu %s"},
             {46, "Usuwanie programu %s..."},
             {47, "Wyrejestrowywanie składników..."},
             {48, "Usuwanie plików..."},
             {49, "Usuwanie folderów..."},
             {50, "Usuwanie wpisów rejestru..."},
             {51, "Program %s został pomyślnie usunięty z komputera."},
             {52, "Program %s został usunięty, ale niektórych elementów nie udało się usunąć."},
             {53, "W użyciu, zostaną usunięte po ponownym uruchomieniu komputera:"},
             {54, "Foldery niepuste, pozostawione:"},
             {55, "Odrzucone, nigdy nieusuwane przez dezinstalator:"},
             {56, "Nie udało się usunąć:"},
             {57, "&Tak"},
             {58, "&Nie"},
             {59, "Odinstaluj program %s"},
             {60, "Usuwanie programu %s"},
             {61, "Usuwanie wpisu programu..."},
             {62,
              "Program %s został usunięty. Niektóre pliki są w użyciu; zostaną usunięte po ponownym uruchomieniu "
              "komputera."},
             {63,
              "Program %s pozostaje na liście zainstalowanych programów, aby można go było usunąć ponownie, gdy "
              "powyższe elementy zostaną zwolnione."},
             {64, "Uszkodzone wiersze pliku danych dezinstalacji, pominięte:"},
             {65, "Uwagi:"},
             {66, "... i jeszcze %s"},
             {67,
              "Instalator internetowy wykrył, że aby korzystać z programu %s na tym komputerze, trzeba zainstalować "
              "dodatkowe składniki systemu.\\n\\nJak chcesz kontynuować?"},
             {68,
              "Instalator utworzy na pulpicie systemu Windows\\nplik HTML \"%s\"\\nz instrukcjami pobierania.\\n\\nCzy "
              "chcesz kontynuować?"},
             {69, "Składnik do pobrania"},
             {70, "Rozmiar"},
             {71, "Adres WWW"},
             {72, "&Pobierz"},
             {73, "P&rzerwij"},
             {74,
              "Aby pobrać wymagane składniki z Internetu, kliknij przycisk Pobierz. Aby przerwać instalację, kliknij "
              "przycisk Przerwij.\\n\\nUWAGA: W razie niepowodzenia możesz w dowolnej chwili powtórzyć instalację i "
              "pobrać składniki ręcznie lub automatycznie."},
             {75,
              "Instalator internetowy przygotowuje pobieranie wymaganych składników. Proszę czekać...\\n\\nAby w "
              "dowolnej chwili zakończyć instalację, kliknij przycisk Przerwij. Przerwane pobieranie można wznowić "
              "później."},
             {76, "Wybierz folder zawierający wymagane składniki..."},
             {77,
              "Instalacja zostanie zakończona. Możesz ją wznowić później.\\n\\nCzy na pewno chcesz zakończyć "
              "instalację?"},
             {78, "Zamykanie. Proszę czekać..."},
             {79, "Przygotowywanie do pobrania składników"},
             {80, "Łączenie z Internetem..."},
             {81, "Pobieranie składnika %s ..."},
             {82, "Łączny rozmiar: %s. Czas pobierania modemem 28,8: %s"},
             {83,
              "Składnik \"%s\" w pliku \\n\"%s\" jest uszkodzony. Spróbuj pobrać go ponownie.\\n\\nJeśli problem nie "
              "ustąpi, skontaktuj się z pomocą techniczną firmy Morvane."},
             {84, "Nie można odnaleźć pliku \"%s\""},
             {85, "godz."},
             {86, "min"},
             {87, "s"},
             {88, "&Pobierz automatycznie z Internetu"},
             {89, "Pobierz &ręcznie (pokaż instrukcje)..."},
             {90, "&Użyj wcześniej pobranych plików lokalnych"},
             {91, "Ukończono %s% (%s)"},
             {92, "Instalacja programu %s już trwa."},
             {93,
              "Ten komputer nie przyjmuje ścieżek dłuższych niż 259 znaków, a produkt potrzebowałby "
              "takiej:\\n\\n%s\\n\\nZainstaluj go w folderze o krótszej ścieżce."},
             {94,
              "setup.exe [/S] [/PASSWORD=tekst] [/LOG=plik] [/LANG=kod] [/ALLUSERS | /CURRENTUSER] [/D=folder]\\n\\n"
              "/S\\tinstaluje bez żadnego okna; kod wyjścia podaje wynik\\n"
              "/PASSWORD=tekst\\thasło chronionego pakietu\\n"
              "/LOG=plik\\tzapisuje dziennik instalacji do tego pliku (ścieżkę ze spacjami ujmij w cudzysłów)\\n"
              "/LANG=kod\\tjęzyk tekstów instalatora, jeden z zawartych w pakiecie (np. de, fr, ja)\\n"
              "/ALLUSERS\\tzainstaluj dla wszystkich użytkowników komputera (instalator, który daje wybór)\\n"
              "/CURRENTUSER\\tzainstaluj tylko dla siebie, bez uprawnień administratora (instalator, który daje wybór)\\n"
              "/D=folder\\tfolder docelowy: zawsze na końcu, nigdy w cudzysłowie, może zawierać spacje\\n"
              "/wnd:N\\tzgłasza postęp oknu hosta N zamiast go pokazywać\\n"
              "/?\\tta lista\\n"
              "\\nKody wyjścia:\\n"
              "0\\tzainstalowano\\n"
              "1\\tprzerwane przez użytkownika; nic nie zainstalowano\\n"
              "2\\tprzerwane przez bibliotekę klienta pakietu\\n"
              "8\\tbłąd lub odmowa; nic nie zainstalowano\\n"
              "1618\\ttrwa inna instalacja tego produktu; nic nie zrobiono\\n"
              "3010\\tzainstalowano; aby zakończyć, uruchom ponownie komputer"},
             {95, "Instalacja nie może być kontynuowana. Przyczyna (dla pomocy technicznej producenta):"},
             {98, "Dla kogo instalacja"},
             {99, "Dla kogo zainstalować <ProductName>?"},
             {100, "Tylko dla &mnie (bez uprawnień administratora)"},
             {101, "Dla &wszystkich użytkowników tego komputera"},
             {102, "<ProductName> jest instalowany tylko dla Ciebie, więc jego folder musi leżeć w Twoim profilu użytkownika, na przykład %s."},
         }},
        {"ru",
         1251,
         {
             {0, "Установка <ProductName>"},
             {3, "Будет выполнена установка <ProductName> на этот компьютер.\\nПродолжить?"},
             {4, "Идет установка <ProductName>. Подождите..."},
             {5, "Выбор папки"},
             {6, "Выберите папку для установки <ProductName>:"},
             {8, "Папка не выбрана.\\nВыйти из программы установки?"},
             {9, "Пароль"},
             {10, "Введите пароль для установки <ProductName>:"},
             {11, "Неверный пароль. Повторите попытку."},
             {12, "&Да"},
             {13, "&Нет"},
             {14, "Отмена"},
             {15, "ОК"},
             {22, "Остановить установку? Уже скопированные файлы будут удалены."},
             {24, "&Обзор..."},
             {25, "Введите полный путь, например C:\\Program Files\\<ProductName>."},
             {26, "<ProductName> нельзя установить в корневую папку диска или в папку Windows. Выберите другую папку."},
             {27, "Не удается создать эту папку. Выберите другую папку."},
             {28, "Установка прервана. Ничего не установлено."},
             {31, "Сведения"},
             {32, "Подтверждение"},
             {33, "Ошибка"},
             {34, "Лицензионное соглашение"},
             {35,
              "Вы принимаете все условия приведенного выше лицензионного соглашения? Если вы выберете «Нет», программа "
              "установки закроется. Чтобы продолжить, необходимо принять это соглашение."},
             {36, "Установка завершена."},
             {37, "Установка прервана."},
             {38, "Перед продолжением удалить из системы существующую версию %s? (рекомендуется)"},
             {39,
              "Не удается записать файл:\\n\"%s\"\\n\\nВозможные причины:\\n1. Диск заполнен или недоступен.\\n2. Файл "
              "используется системой или другой программой.\\n3. Исходные данные повреждены.\\n\\nСОВЕТ. Если диск "
              "доступен и на нем достаточно\\nсвободного места, перезагрузите компьютер\\nи повторите попытку. Если "
              "проблема не исчезнет,\\nобратитесь к поставщику продукта."},
             {40,
              "Файлы успешно извлечены.\\n\\nНекоторые файлы заблокированы системой; они\\nбудут обновлены после "
              "перезагрузки компьютера.\\n"},
             {41,
              "Для установки этой программы необходимы\\nправа администратора.\\nВойдите в систему как "
              "администратор\\nи снова запустите установку."},
             {42, "Сделать эту программу доступной\\nдля всех пользователей компьютера?"},
             {43, "Установка компонентов. Подождите..."},
             {44, "Полностью удалить %s и все связанные компоненты?"},
             {45, "Удаление %s"},
             {46, "Удаление %s..."},
             {47, "Отмена регистрации компонентов..."},
             {48, "Удаление файлов..."},
             {49, "Удаление папок..."},
             {50, "Удаление записей реестра..."},
             {51, "Программа %s успешно удалена с компьютера."},
             {52, "Программа %s удалена, но некоторые элементы удалить не удалось."},
             {53, "Используются, будут удалены после перезагрузки компьютера:"},
             {54, "Папки не пусты, сохранены:"},
             {55, "Отклонены, программа удаления их никогда не удаляет:"},
             {56, "Не удалось удалить:"},
             {57, "&Да"},
             {58, "&Нет"},
             {59, "Удалить %s"},
             {60, "Удаление %s"},
             {61, "Удаление записи о продукте..."},
             {62,
              "Программа %s удалена. Некоторые файлы используются; они будут удалены после перезагрузки компьютера."},
             {63,
              "Программа %s остается в списке установленных программ, чтобы ее можно было удалить повторно, когда "
              "указанные выше элементы освободятся."},
             {64, "Поврежденные строки файла данных удаления, пропущены:"},
             {65, "Примечания:"},
             {66, "... и еще %s"},
             {67,
              "Интернет-установщик обнаружил, что для работы %s на этом компьютере нужно установить дополнительные "
              "системные компоненты.\\n\\nКак вы хотите продолжить?"},
             {68,
              "Программа установки создаст на рабочем столе Windows\\nHTML-файл \"%s\"\\nс инструкциями по "
              "загрузке.\\n\\nПродолжить?"},
             {69, "Загружаемый компонент"},
             {70, "Размер"},
             {71, "Веб-адрес"},
             {72, "&Загрузить"},
             {73, "&Прервать"},
             {74,
              "Чтобы загрузить необходимые компоненты из Интернета, нажмите кнопку «Загрузить». Чтобы прервать "
              "установку, нажмите кнопку «Прервать».\\n\\nПРИМЕЧАНИЕ. При сбое установку можно в любое время повторить "
              "и загрузить компоненты вручную или автоматически."},
             {75,
              "Интернет-установщик готовится к загрузке необходимых компонентов. Подождите...\\n\\nЧтобы в любой "
              "момент завершить установку, нажмите кнопку «Прервать». Прерванную загрузку можно продолжить позже."},
             {76, "Выберите папку с необходимыми компонентами..."},
             {77,
              "Установка будет прервана. Ее можно продолжить позже.\\n\\nВы действительно хотите выйти из программы "
              "установки?"},
             {78, "Завершение. Подождите..."},
             {79, "Подготовка к загрузке компонентов"},
             {80, "Подключение к Интернету..."},
             {81, "Загрузка %s ..."},
             {82, "Общий размер: %s. Загрузка через модем 28,8: %s"},
             {83,
              "Компонент \"%s\" в \\n\"%s\" поврежден. Попробуйте загрузить его еще раз.\\n\\nЕсли проблема не "
              "исчезнет, обратитесь в службу поддержки Morvane."},
             {84, "Не удается найти файл \"%s\""},
             {85, "ч"},
             {86, "мин"},
             {87, "с"},
             {88, "&Загрузить автоматически из Интернета"},
             {89, "Загрузить &вручную (показать инструкции)..."},
             {90, "&Использовать уже загруженные локальные файлы"},
             {91, "Выполнено %s% (%s)"},
             {92, "Установка %s уже выполняется."},
             {93,
              "Этот компьютер не принимает пути длиннее 259 символов, а продукту нужен такой "
              "путь:\\n\\n%s\\n\\nУстановите его в папку с более коротким путём."},
             {94,
              "setup.exe [/S] [/PASSWORD=текст] [/LOG=файл] [/LANG=код] [/ALLUSERS | /CURRENTUSER] [/D=папка]\\n\\n"
              "/S\\tустановить без окон; код выхода сообщает результат\\n"
              "/PASSWORD=текст\\tпароль защищённого пакета\\n"
              "/LOG=файл\\tзаписать журнал установки в этот файл (путь с пробелами — в кавычках)\\n"
              "/LANG=код\\tязык текстов установки, один из имеющихся в пакете (например, de, fr, ja)\\n"
              "/ALLUSERS\\tустановить для всех пользователей компьютера (установка с выбором)\\n"
              "/CURRENTUSER\\tустановить только для себя, без прав администратора (установка с выбором)\\n"
              "/D=папка\\tпапка установки: всегда последней, без кавычек, пробелы допустимы\\n"
              "/wnd:N\\tсообщать о ходе установки окну N вместо показа прогресса\\n"
              "/?\\tэтот список\\n"
              "\\nКоды выхода:\\n"
              "0\\tустановлено\\n"
              "1\\tостановлено пользователем; ничего не установлено\\n"
              "2\\tостановлено клиентской библиотекой пакета\\n"
              "8\\tошибка или отказ; ничего не установлено\\n"
              "1618\\tвыполняется другая установка этого продукта; ничего не сделано\\n"
              "3010\\tустановлено; для завершения нужен перезапуск компьютера"},
             {95, "Установка не может быть продолжена. Причина (для службы поддержки производителя):"},
             {98, "Для кого установка"},
             {99, "Для кого установить <ProductName>?"},
             {100, "Только для &меня (права администратора не нужны)"},
             {101, "Для &всех пользователей этого компьютера"},
             {102, "<ProductName> устанавливается только для вас, поэтому его папка должна находиться в вашем профиле пользователя, например %s."},
         }},
        {"tr",
         1254,
         {
             {0, "<ProductName> Kurulumu"},
             {3, "<ProductName> bilgisayarınıza yüklenecek.\\nDevam etmek istiyor musunuz?"},
             {4, "<ProductName> yükleniyor, lütfen bekleyin..."},
             {5, "Klasör Seçin"},
             {6, "<ProductName> için yükleme klasörünü seçin:"},
             {8, "Hiçbir klasör seçilmedi.\\nKurulumdan çıkmak istiyor musunuz?"},
             {9, "Parola"},
             {10, "<ProductName> kurulumu için parolayı girin:"},
             {11, "Parola doğru değil. Lütfen yeniden deneyin."},
             {12, "&Evet"},
             {13, "&Hayır"},
             {14, "İptal"},
             {15, "Tamam"},
             {22, "Kurulumu durdurmak istiyor musunuz? Şu ana kadar kopyalanan dosyalar kaldırılacak."},
             {24, "&Gözat..."},
             {25, "Lütfen C:\\Program Files\\<ProductName> gibi tam bir yol yazın."},
             {26,
              "<ProductName> bir sürücünün kök dizinine veya Windows klasörüne yüklenemez. Lütfen başka bir klasör "
              "seçin."},
             {27, "Bu klasör oluşturulamıyor. Lütfen başka bir klasör seçin."},
             {28, "Kurulum iptal edildi. Hiçbir şey yüklenmedi."},
             {31, "Bilgi"},
             {32, "Onay"},
             {33, "Hata"},
             {34, "Lisans Sözleşmesi"},
             {35,
              "Yukarıdaki Lisans Sözleşmesi'nin tüm koşullarını kabul ediyor musunuz? Hayır'ı seçerseniz Kurulum "
              "kapanır. Devam etmek için bu sözleşmeyi kabul etmeniz gerekir."},
             {36, "Kurulum tamamlandı."},
             {37, "Kurulum iptal edildi."},
             {38, "Devam etmeden önce mevcut %s sisteminizden kaldırılsın mı? (önerilir)"},
             {39,
              "Dosyaya yazılamıyor:\\n\"%s\"\\n\\nOlası nedenler:\\n1. Disk dolu veya erişilemiyor.\\n2. Dosya sistem "
              "ya da başka bir program tarafından kullanılıyor.\\n3. Kaynak veriler bozuk.\\n\\nİPUCU: Diske "
              "erişilebiliyorsa ve yeterli boş alan\\nvarsa bilgisayarınızı yeniden başlatıp\\ntekrar deneyin. Sorun "
              "devam ederse lütfen\\nürünün satıcısına başvurun."},
             {40,
              "Dosyalar başarıyla ayıklandı.\\n\\nBazı dosyalar sistem tarafından kilitli; bu dosyalar\\nbilgisayar "
              "yeniden başlatıldıktan sonra güncellenecek.\\n"},
             {41,
              "Bu programı yüklemek için\\nyönetici haklarına sahip olmalısınız.\\nLütfen sisteme yönetici olarak "
              "oturum açın\\nve kurulumu yeniden çalıştırın."},
             {42, "Bu program, bu bilgisayarın tüm\\nkullanıcıları tarafından kullanılabilsin mi?"},
             {43, "Bileşenler yükleniyor. Lütfen bekleyin..."},
             {44, "%s ve tüm bileşenleri tamamen kaldırılsın mı?"},
             {45, "%s Kaldırma İşlemi"},
             {46, "%s kaldırılıyor..."},
             {47, "Bileşenlerin kaydı siliniyor..."},
             {48, "Dosyalar kaldırılıyor..."},
             {49, "Klasörler kaldırılıyor..."},
             {50, "Kayıt defteri girdileri kaldırılıyor..."},
             {51, "%s bilgisayarınızdan başarıyla kaldırıldı."},
             {52, "%s kaldırıldı, ancak bazı öğeler kaldırılamadı."},
             {53, "Kullanımda, bilgisayar yeniden başlatılınca kaldırılacak:"},
             {54, "Klasörler boş değil, korundu:"},
             {55, "Reddedildi, kaldırma programı bunları hiç kaldırmaz:"},
             {56, "Kaldırılamadı:"},
             {57, "&Evet"},
             {58, "&Hayır"},
             {59, "%s Kaldırma"},
             {60, "%s Kaldırılıyor"},
             {61, "Ürün kaydı kaldırılıyor..."},
             {62, "%s kaldırıldı. Bazı dosyalar kullanımda; bunlar bilgisayar yeniden başlatılınca kaldırılacak."},
             {63,
              "%s, yüklü programlar listesinde kalıyor; böylece yukarıdaki öğeler serbest kaldığında yeniden "
              "kaldırılabilir."},
             {64, "Kaldırma veri dosyasındaki bozuk satırlar, atlandı:"},
             {65, "Notlar:"},
             {66, "... ve %s öğe daha"},
             {67,
              "İnternet Kurulumu, bilgisayarınızda %s kullanımı için ek sistem bileşenlerinin yüklenmesi gerektiğini "
              "algıladı.\\n\\nNasıl devam etmek istiyorsunuz?"},
             {68,
              "Kurulum, Windows masaüstünüzde indirme\\ntalimatlarını içeren \"%s\"\\nHTML dosyasını "
              "oluşturacak.\\n\\nDevam etmek istiyor musunuz?"},
             {69, "İndirilecek Bileşen"},
             {70, "Boyut"},
             {71, "Web Konumu"},
             {72, "İ&ndir"},
             {73, "&Durdur"},
             {74,
              "Gerekli bileşenleri İnternet'ten indirmek için İndir düğmesine tıklayın. Kurulumu durdurmak için Durdur "
              "düğmesine tıklayın.\\n\\nNOT: Bir hata olursa kurulumu istediğiniz zaman yineleyebilir ve bileşenleri "
              "el ile veya otomatik olarak indirebilirsiniz."},
             {75,
              "İnternet Kurulumu gerekli bileşenleri indirmeye hazırlanıyor. Lütfen bekleyin...\\n\\nKurulumu "
              "istediğiniz zaman sonlandırmak için Durdur düğmesine tıklayın. Yarıda kalan indirmeye daha sonra devam "
              "edebilirsiniz."},
             {76, "Lütfen gerekli bileşenleri içeren klasörü seçin..."},
             {77,
              "Bu işlem kurulumu sonlandıracak. Daha sonra devam edebilirsiniz.\\n\\nKurulumdan çıkmak istediğinizden "
              "emin misiniz?"},
             {78, "Sonlandırılıyor. Lütfen bekleyin..."},
             {79, "Bileşenlerin indirilmesine hazırlanılıyor"},
             {80, "İnternet'e bağlanılıyor..."},
             {81, "%s indiriliyor ..."},
             {82, "Toplam boyut %s. 28,8 modemle indirme süresi: %s"},
             {83,
              "\"%s\" bileşeni \\n\"%s\" dosyasında bozuk. Lütfen yeniden indirmeyi deneyin.\\n\\nSorun devam ederse "
              "lütfen Morvane destek hizmetine başvurun."},
             {84, "\"%s\" dosyası bulunamadı"},
             {85, "sa"},
             {86, "dk"},
             {87, "sn"},
             {88, "İnternet'ten &otomatik olarak indir"},
             {89, "&El ile indir, nasıl yapılacağını göster..."},
             {90, "İndirdiğim &yerel dosyaları kullan"},
             {91, "%%s tamamlandı (%s)"},
             {92, "%s kurulumu zaten çalışıyor."},
             {93,
              "Bu bilgisayar 259 karakterden uzun yolları kabul etmiyor, ancak ürün böyle bir yola ihtiyaç "
              "duyuyor:\\n\\n%s\\n\\nLütfen daha kısa bir klasöre kurun."},
             {94,
              "setup.exe [/S] [/PASSWORD=metin] [/LOG=dosya] [/LANG=kod] [/ALLUSERS | /CURRENTUSER] [/D=klasör]\\n\\n"
              "/S\\thiçbir pencere göstermeden kurar; çıkış kodu sonucu bildirir\\n"
              "/PASSWORD=metin\\tkorumalı bir paketin parolası\\n"
              "/LOG=dosya\\tkurulum günlüğünü bu dosyaya yazar (boşluk içeren yolu tırnak içine alın)\\n"
              "/LANG=kod\\tkurulum metinlerinin dili; paketin içerdiği dillerden biri (örneğin de, fr, ja)\\n"
              "/ALLUSERS\\tbilgisayarın tüm kullanıcıları için kur (seçim sunan bir kurulum)\\n"
              "/CURRENTUSER\\tyalnızca kendiniz için, yönetici hakları olmadan kur (seçim sunan bir kurulum)\\n"
              "/D=klasör\\thedef klasör: her zaman en sonda, tırnaksız, boşluk içerebilir\\n"
              "/wnd:N\\tilerlemeyi göstermek yerine N ana penceresine bildirir\\n"
              "/?\\tbu liste\\n"
              "\\nÇıkış kodları:\\n"
              "0\\tkuruldu\\n"
              "1\\tkişi tarafından durduruldu; hiçbir şey kurulmadı\\n"
              "2\\tpaketin istemci kitaplığı tarafından durduruldu\\n"
              "8\\tbaşarısız veya reddedildi; hiçbir şey kurulmadı\\n"
              "1618\\tbu ürünün başka bir kurulumu çalışıyor; hiçbir şey yapılmadı\\n"
              "3010\\tkuruldu; tamamlamak için bilgisayar yeniden başlatılmalı"},
             {95, "Kurulum devam edemiyor. Nedeni (üreticinin destek ekibi için):"},
             {98, "Kurulum kimin için"},
             {99, "<ProductName> kimin için kurulsun?"},
             {100, "Yalnızca &benim için (yönetici hakları gerekmez)"},
             {101, "Bu bilgisayarı kullanan &herkes için"},
             {102, "<ProductName> yalnızca sizin için kuruluyor; bu yüzden klasörü kullanıcı profilinizin içinde olmalıdır, örneğin %s."},
         }},
        {"zh-Hans",
         936,
         {
             {0, "<ProductName> 安装程序"},
             {3, "此程序将在您的计算机上安装 <ProductName>。\\n是否继续？"},
             {4, "正在安装 <ProductName>，请稍候..."},
             {5, "选择文件夹"},
             {6, "请选择 <ProductName> 的安装文件夹："},
             {8, "未选择文件夹。\\n是否退出安装？"},
             {9, "密码"},
             {10, "请输入安装 <ProductName> 所需的密码："},
             {11, "密码不正确，请重试。"},
             {12, "是(&Y)"},
             {13, "否(&N)"},
             {14, "取消"},
             {15, "确定"},
             {22, "是否停止安装？已复制的文件将被删除。"},
             {24, "浏览(&B)..."},
             {25, "请键入完整路径，例如 C:\\Program Files\\<ProductName>。"},
             {26, "<ProductName> 不能安装到驱动器的根目录或 Windows 文件夹中。请选择其他文件夹。"},
             {27, "无法创建此文件夹。请选择其他文件夹。"},
             {28, "安装已中止。未安装任何内容。"},
             {31, "信息"},
             {32, "确认"},
             {33, "错误"},
             {34, "许可协议"},
             {35, "您是否接受上述许可协议的全部条款？如果选择“否”，安装程序将关闭。若要继续安装，您必须接受此协议。"},
             {36, "安装已完成。"},
             {37, "安装已中止。"},
             {38, "是否在继续之前从系统中删除现有的 %s？（推荐）"},
             {39,
              "无法写入文件：\\n\"%s\"\\n\\n可能的原因：\\n1. 磁盘已满或无法访问。\\n2. "
              "文件正被系统或其他程序使用。\\n3. "
              "源数据已损坏。\\n\\n提示：如果磁盘可以访问且有足够的\\n可用空间，请重新启动计算机，然后\\n重试。如果问题"
              "仍然存在，请与\\n产品供应商联系。"},
             {40, "文件已成功解压。\\n\\n部分文件已被系统锁定，它们将在\\n计算机重新启动后更新。\\n"},
             {41, "若要安装此程序，您必须具有\\n管理员访问权限。\\n请以管理员身份登录系统，\\n然后重新运行安装程序。"},
             {42, "是否让此计算机的\\n所有用户都能使用此程序？"},
             {43, "正在安装组件，请稍候..."},
             {44, "是否要完全删除 %s 及其所有组件？"},
             {45, "%s 卸载"},
             {46, "正在删除 %s..."},
             {47, "正在注销组件..."},
             {48, "正在删除文件..."},
             {49, "正在删除文件夹..."},
             {50, "正在删除注册表项..."},
             {51, "已成功从您的计算机中删除 %s。"},
             {52, "已删除 %s，但部分项目无法删除。"},
             {53, "正在使用，将在计算机重新启动时删除："},
             {54, "文件夹不为空，已保留："},
             {55, "已拒绝，卸载程序不会删除："},
             {56, "无法删除："},
             {57, "是(&Y)"},
             {58, "否(&N)"},
             {59, "卸载 %s"},
             {60, "正在删除 %s"},
             {61, "正在删除产品条目..."},
             {62, "已删除 %s。部分文件正在使用，将在计算机重新启动时删除。"},
             {63, "%s 仍保留在已安装程序列表中，以便在上述项目释放后再次将其删除。"},
             {64, "卸载数据文件中已损坏的行（已跳过）："},
             {65, "说明："},
             {66, "... 另有 %s 项"},
             {67, "Internet 安装程序检测到，若要在您的计算机上使用 %s，需要安装其他系统组件。\\n\\n您希望如何继续？"},
             {68, "安装程序将在 Windows 桌面上创建\\n包含下载说明的 HTML 文件\\n\"%s\"。\\n\\n是否继续？"},
             {69, "要下载的组件"},
             {70, "大小"},
             {71, "网址"},
             {72, "下载(&D)"},
             {73, "中止(&A)"},
             {74,
              "若要从 Internet "
              "下载所需组件，请单击“下载”按钮。若要中止安装，请单击“中止”按钮。\\n\\n注意：如果失败，您可以随时重新运行"
              "安装程序，并手动或自动下载组件。"},
             {75,
              "Internet "
              "安装程序正在准备下载所需组件，请稍候..."
              "\\n\\n若要随时终止安装，请单击“中止”按钮。您可以稍后继续中断的下载。"},
             {76, "请选择包含所需组件的文件夹..."},
             {77, "这将终止安装。您可以稍后继续。\\n\\n确实要退出安装吗？"},
             {78, "正在终止，请稍候..."},
             {79, "正在准备下载组件"},
             {80, "正在连接到 Internet..."},
             {81, "正在下载 %s ..."},
             {82, "总大小为 %s。使用 28.8K 调制解调器的下载时间为 %s"},
             {83,
              "组件 \"%s\"（位于\\n\"%s\"）已损坏。请尝试重新下载。\\n\\n如果问题仍然存在，请与 Morvane "
              "技术支持联系。"},
             {84, "找不到文件 \"%s\""},
             {85, "小时"},
             {86, "分钟"},
             {87, "秒"},
             {88, "从 Internet 自动下载(&D)"},
             {89, "手动下载，并显示操作方法(&M)..."},
             {90, "使用已下载的本地文件(&U)"},
             {91, "已完成 %s% (%s)"},
             {92, "%s 的安装程序已在运行。"},
             {93,
              "此计算机不接受超过 259 "
              "个字符的路径，而本产品需要这样的路径：\\n\\n%s\\n\\n请将其安装到路径较短的文件夹中。"},
             {94,
              "setup.exe [/S] [/PASSWORD=文本] [/LOG=文件] [/LANG=代码] [/ALLUSERS | /CURRENTUSER] [/D=文件夹]\\n\\n"
              "/S\\t不显示任何窗口进行安装；退出代码表示结果\\n"
              "/PASSWORD=文本\\t受保护程序包的密码\\n"
              "/LOG=文件\\t将安装日志写入此文件（含空格的路径请加引号）\\n"
              "/LANG=代码\\t安装程序文本的语言，须为程序包包含的语言之一（如 de、fr、ja）\\n"
              "/ALLUSERS\\t为计算机的所有用户安装（允许选择的安装程序）\\n"
              "/CURRENTUSER\\t仅为您安装，无需管理员权限（允许选择的安装程序）\\n"
              "/D=文件夹\\t目标文件夹：始终放在最后，不加引号，可以包含空格\\n"
              "/wnd:N\\t向宿主窗口 N 报告，而不显示进度\\n"
              "/?\\t此列表\\n"
              "\\n退出代码：\\n"
              "0\\t已安装\\n"
              "1\\t由用户停止；未安装任何内容\\n"
              "2\\t由程序包的客户端库停止\\n"
              "8\\t失败或被拒绝；未安装任何内容\\n"
              "1618\\t此产品的另一个安装程序正在运行；未执行任何操作\\n"
              "3010\\t已安装；需要重新启动计算机才能完成"},
             {95, "安装程序无法继续。原因（供产品供应商的支持人员参考）："},
             {98, "安装对象"},
             {99, "要为谁安装 <ProductName>？"},
             {100, "仅为我安装(&M)（不需要管理员权限）"},
             {101, "为使用此计算机的所有人安装(&E)"},
             {102, "<ProductName> 仅为您安装，因此其文件夹必须位于您的用户配置文件中，例如 %s。"},
         }},
    };
    // This returns a reference, not a copy. kAll has static storage and is built the first time
    // control passes its declaration, and C++ runs that initialization exactly once, even when
    // several threads call All() together. The vector is const and never resized, so the addresses
    // of its elements stay fixed from then until static destruction at exit. That fixed layout is
    // what lets FindTranslation and AllTranslations hand out raw pointers into it, without copying
    // entries or tracking ownership.
    return kAll;
}

}  // namespace

// Walks the table from the front and returns the first entry for which SameText reports a match
// with `language`; it returns nullptr when no entry matches, so callers must test the result
// before using it. The pointer refers into the static table, so it must not be deleted, and it
// stays valid for the rest of the run. Asking for "en" succeeds like any other name, but it yields
// the English entry, whose list of lines is empty. The table has nine entries, so the linear scan
// is short.
const TTranslation* FindTranslation(const std::string& language) {
    // No two entries share a name, so the first match is the only match. If a duplicate name were
    // added, the earlier entry would always win and the later one could never be found here.
    // AllTranslations would still list the later one.
    for (const TTranslation& t : All())
        if (SameText(language, t.Language)) return &t;
    // Reached only after all nine entries were compared without a match, for example for a name
    // the table does not contain.
    return nullptr;
}

// Builds one readable string of every language name in table order, separated by a comma and a
// space. With the present table it returns "en, de, fr, es, ja, pl, ru, tr, zh-Hans". Each call
// builds a fresh string that the caller owns, so it can be kept or altered without touching the
// table.
std::string TranslationLanguages() {
    // Starts empty. Its emptiness is also the test for whether the name being added is the first
    // one, which is the only name that gets no separator before it.
    std::string list;
    // Trace: on the first pass list is empty, the conditional yields "", and list becomes "en"; on
    // the second pass it yields ", ", and list becomes "en, de". Both literals decay to const
    // char*, so the conditional is a plain char pointer. Wrapping t.Language in std::string makes
    // the + resolve to the library's char-pointer-plus-string concatenation, whose result += then
    // appends.
    for (const TTranslation& t : All()) list += (list.empty() ? "" : ", ") + std::string(t.Language);
    // The result is empty only when the table has no entries, which the present nine-entry table
    // never does.
    return list;
}

// Returns the address of every entry in table order, English first, so callers can walk all
// languages without copying the table. The vector itself is new on each call and belongs to the
// caller. The pointers inside it point into the one static table and must not be deleted.
std::vector<const TTranslation*> AllTranslations() {
    // Grows by push_back, one element at a time. Any reallocation moves only the stored pointers,
    // never the entries they point at, so earlier pointers stay correct.
    std::vector<const TTranslation*> all;
    // t is a reference bound to the element inside kAll, so &t is that element's lasting address.
    // Had the loop taken each entry by value, &t would be the address of a loop-local copy, and
    // every stored pointer would dangle once its iteration ended.
    for (const TTranslation& t : All()) all.push_back(&t);
    // Returned by value. The return either elides the copy or moves the vector, so its buffer of
    // pointers is handed to the caller rather than duplicated.
    return all;
}

}  // namespace ux::vqpack
