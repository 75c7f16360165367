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
         }},
    };
    return kAll;
}

}  // namespace

const TTranslation* FindTranslation(const std::string& language) {
    for (const TTranslation& t : All())
        if (SameText(language, t.Language)) return &t;
    return nullptr;
}

std::string TranslationLanguages() {
    std::string list;
    for (const TTranslation& t : All()) list += (list.empty() ? "" : ", ") + std::string(t.Language);
    return list;
}

}  // namespace ux::vqpack
