<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>AccessList</name>
    <message>
        <source>anyone (its security descriptor cannot be read)</source>
        <translation>n’importe qui (son descripteur de sécurité est illisible)</translation>
    </message>
    <message>
        <source> (its owner)</source>
        <translation> (son propriétaire)</translation>
    </message>
    <message>
        <source>everyone (it has no access list)</source>
        <translation>tout le monde (il n’a pas de liste d’accès)</translation>
    </message>
</context>
<context>
    <name>DeadlineTimer</name>
    <message>
        <source>Cannot make a timer for the program&apos;s waits (%1).</source>
        <translation>Impossible de créer une minuterie pour les attentes du programme (%1).</translation>
    </message>
</context>
<context>
    <name>FrmPrincipal</name>
    <message>
        <source>No dispenser is chosen yet, so nothing was sent.

Press &quot;distribuer Carte 1&quot; or &quot;distribuer Carte 2&quot; first: it chooses the dispenser that the CVD buttons then talk to.</source>
        <translation>Aucun distributeur n’est encore choisi&#xa0;: rien n’a été envoyé.

Appuyez d’abord sur «&#xa0;distribuer Carte 1&#xa0;» ou «&#xa0;distribuer Carte 2&#xa0;»&#xa0;: ce bouton choisit le distributeur auquel les boutons CVD s’adressent ensuite.</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Attempt</source>
        <translation>Tentative</translation>
    </message>
</context>
<context>
    <name>GrafcetLibrary</name>
    <message>
        <source>Cannot load the automaton library %1: %2</source>
        <translation>Impossible de charger la bibliothèque d’automate %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>The program will not run from %1, where others may change what it loads: %2 Or install it with its installer.</source>
        <translation>Le programme refuse de fonctionner depuis %1, où d’autres peuvent modifier ce qu’il charge&#xa0;: %2 Ou installez-le avec son programme d’installation.</translation>
    </message>
    <message>
        <source>the path is not absolute.</source>
        <translation>le chemin n’est pas absolu.</translation>
    </message>
    <message>
        <source>no such file. Install the site&apos;s %1 in %2.</source>
        <translation>fichier introuvable. Installez le %1 du site dans %2.</translation>
    </message>
    <message>
        <source>it is not a loadable library (%1).</source>
        <translation>ce n’est pas une bibliothèque chargeable (%1).</translation>
    </message>
    <message>
        <source>it has no entry point %1.</source>
        <translation>elle n’a pas de point d’entrée %1.</translation>
    </message>
</context>
<context>
    <name>HangUpWatch</name>
    <message>
        <source>Cannot watch the serial line (%1).</source>
        <translation>Impossible de surveiller la ligne série (%1).</translation>
    </message>
</context>
<context>
    <name>HostedLibrary</name>
    <message>
        <source>system error %1</source>
        <translation>erreur système %1</translation>
    </message>
    <message>
        <source>%1, system error %2</source>
        <translation>%1, erreur système %2</translation>
    </message>
    <message>
        <source>it is a 32-bit library, which runs in %1, and that cannot start (%2). Reinstall cvd-operator.</source>
        <translation>c’est une bibliothèque 32 bits, qui s’exécute dans %1, et celui-ci ne peut pas démarrer (%2). Réinstallez cvd-operator.</translation>
    </message>
    <message>
        <source>it is a 32-bit library, and %1, which runs it, %2.</source>
        <translation>c’est une bibliothèque 32 bits, et %1, qui l’exécute, %2.</translation>
    </message>
    <message>
        <source>it has no entry point %1 (nor _%1@%2 or %1@%2).</source>
        <translation>elle n’a pas de point d’entrée %1 (ni _%1@%2 ni %1@%2).</translation>
    </message>
    <message>
        <source>it is a 32-bit library that does not load (%1).</source>
        <translation>c’est une bibliothèque 32 bits qui ne se charge pas (%1).</translation>
    </message>
    <message>
        <source>%1, which runs it, said what it never says (%2).</source>
        <translation>%1, qui l’exécute, a répondu ce qu’il ne répond jamais (%2).</translation>
    </message>
    <message>
        <source>answered out of turn</source>
        <translation>a répondu hors de son tour</translation>
    </message>
    <message>
        <source>gave no answer within %1 s, and was stopped</source>
        <translation>n’a pas répondu en %1 s et a été arrêté</translation>
    </message>
    <message>
        <source>ended (exit code %1)</source>
        <translation>s’est terminé (code de sortie %1)</translation>
    </message>
    <message>
        <source>broke the pipe to it (%1)</source>
        <translation>a rompu le tube qui le relie au programme (%1)</translation>
    </message>
    <message>
        <source>The automaton library %1 failed: grafcet-host32.exe, which runs it, %2 during %3. No card is dispensed after this. Restart the program; if it happens again, have the library checked.</source>
        <translation>La bibliothèque d’automate %1 a échoué&#xa0;: grafcet-host32.exe, qui l’exécute, %2 pendant %3. Aucune carte n’est plus distribuée. Redémarrez le programme&#xa0;; si cela se reproduit, faites vérifier la bibliothèque.</translation>
    </message>
</context>
<context>
    <name>LibraryPlace</name>
    <message>
        <source>%1 cannot be examined.</source>
        <translation>impossible d’examiner %1.</translation>
    </message>
    <message>
        <source>%1 belongs to user %2, not to root or to the user running the program. Give it to root (sudo chown root %3).</source>
        <translation>%1 appartient à l’utilisateur %2, ni à root ni à l’utilisateur qui exécute le programme. Donnez-le à root (sudo chown root %3).</translation>
    </message>
    <message>
        <source>%1 may be written by others than its owner. Remove group and world write permission (chmod go-w %2).</source>
        <translation>%1 peut être modifié par d’autres que son propriétaire. Retirez le droit d’écriture du groupe et des autres (chmod go-w %2).</translation>
    </message>
    <message>
        <source>its folder %1</source>
        <translation>son dossier %1</translation>
    </message>
    <message>
        <source>the file</source>
        <translation>le fichier</translation>
    </message>
    <message>
        <source>the file %1</source>
        <translation>le fichier %1</translation>
    </message>
    <message>
        <source>%1 cannot be examined (%2).</source>
        <translation>impossible d’examiner %1 (%2).</translation>
    </message>
    <message>
        <source>%1 is a link (a junction or a symbolic link), which may be pointed elsewhere. Keep the library on a way of plain folders.</source>
        <translation>%1 est un lien (une jonction ou un lien symbolique), qui peut être redirigé ailleurs. Placez la bibliothèque sur un chemin de dossiers ordinaires.</translation>
    </message>
    <message>
        <source>%1 may be changed by %2. %3 (%4).</source>
        <translation>%1 peut être modifié par %2. %3 (%4).</translation>
    </message>
    <message>
        <source>Give it to the administrators</source>
        <translation>Donnez-le aux administrateurs</translation>
    </message>
    <message>
        <source>Let only administrators change it</source>
        <translation>Réservez-en la modification aux administrateurs</translation>
    </message>
</context>
<context>
    <name>OperatorReport</name>
    <message>
        <source>The program ends now.</source>
        <translation>Le programme s’arrête.</translation>
    </message>
</context>
<context>
    <name>SerialFailures</name>
    <message>
        <source>Serial port %1 does not exist: this program was built for ports 1 to %2 (%3). Rebuild it with SERIAL_PORT_DEVICES listing the device of each port.</source>
        <translation>Le port série %1 n’existe pas&#xa0;: ce programme a été construit pour les ports 1 à %2 (%3). Reconstruisez-le avec SERIAL_PORT_DEVICES, qui donne le périphérique de chaque port.</translation>
    </message>
    <message>
        <source>no such device: it is gone, or the device stopped answering. Check that the dispenser&apos;s cable or adapter is plugged in.</source>
        <translation>périphérique introuvable&#xa0;: il a disparu, ou il ne répond plus. Vérifiez que le câble ou l’adaptateur du distributeur est branché.</translation>
    </message>
    <message>
        <source>busy or no permission. Close any other program using the port, and check that your account may use serial ports.</source>
        <translation>occupé ou accès refusé. Fermez tout autre programme qui utilise le port, et vérifiez que votre compte peut utiliser les ports série.</translation>
    </message>
    <message>
        <source>busy or no permission. Close any other program using the port, and check that your account may use serial ports (group dialout).</source>
        <translation>occupé ou accès refusé. Fermez tout autre programme qui utilise le port, et vérifiez que votre compte peut utiliser les ports série (groupe dialout).</translation>
    </message>
    <message>
        <source>the device does not accept the line settings.</source>
        <translation>le périphérique n’accepte pas les paramètres de ligne.</translation>
    </message>
    <message>
        <source>the device cannot be opened.</source>
        <translation>impossible d’ouvrir le périphérique.</translation>
    </message>
    <message>
        <source>the line takes no data: a request could not be sent within one second. Check the cable and the dispenser&apos;s power, then start the program again.</source>
        <translation>la ligne n’accepte aucune donnée&#xa0;: une requête n’a pas pu être envoyée en une seconde. Vérifiez le câble et l’alimentation du distributeur, puis relancez le programme.</translation>
    </message>
    <message>
        <source>the device stopped answering (hang-up). Check the cable and the dispenser&apos;s power, then start the program again.</source>
        <translation>le périphérique ne répond plus (ligne coupée). Vérifiez le câble et l’alimentation du distributeur, puis relancez le programme.</translation>
    </message>
    <message>
        <source>the line cannot be watched for a hang-up (%1). Close other programs, or start the program again.</source>
        <translation>impossible de surveiller la ligne pour une coupure (%1). Fermez d’autres programmes, ou relancez le programme.</translation>
    </message>
    <message>
        <source>Invalid line settings &quot;%1&quot;.</source>
        <translation>Paramètres de ligne non valides «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>Serial port %1 (%2): %3</source>
        <translation>Port série %1 (%2)&#xa0;: %3</translation>
    </message>
</context>
<context>
    <name>cvd-probe</name>
    <message>
        <source>Asks a card dispenser on a serial line, as the operator program does.

Commands:
  status, reset, card-out   one request, exactly as the window&apos;s CVD buttons:
                            open the port, flush it, send the request, wait up
                            to 1 s, print the decoded reply, close the port.
  dispense                  one dispense attempt, the same sequence as one
                            attempt of a dispense button, each step printed as
                            it happens. It consults no automaton library
                            (VerifCardOut is not called).
  library                   the automaton library the operator program
                            installed beside this command would load, and
                            whether it passes the program&apos;s checks. Calls
                            neither entry point.

Exit status: 0 a reply code was decoded (or the dispense sequence ran),
3 no reply or an undecodable one, 1 an error of the line or the library,
2 a usage error, 130 or 143 stopped by Ctrl-C or SIGTERM (port closed).</source>
        <translation>Interroge un distributeur de cartes sur une ligne série, comme le fait le
programme de l’opérateur.

Commandes&#xa0;:
  status, reset, card-out   une requête, exactement comme les boutons CVD de la
                            fenêtre&#xa0;: ouvre le port, le vide, envoie la requête,
                            attend jusqu’à 1 s, affiche la réponse décodée,
                            ferme le port.
  dispense                  une tentative de distribution, la même séquence
                            qu’une tentative d’un bouton de distribution, chaque
                            étape affichée à mesure. Ne consulte aucune
                            bibliothèque d’automate (VerifCardOut n’est pas
                            appelé).
  library                   la bibliothèque d’automate que chargerait le
                            programme de l’opérateur installé à côté de cette
                            commande, et si elle passe les contrôles du
                            programme. N’appelle aucun point d’entrée.

Code de sortie&#xa0;: 0 un code de réponse a été décodé (ou la séquence de
distribution a eu lieu), 3 pas de réponse ou une réponse illisible, 1 une
erreur de la ligne ou de la bibliothèque, 2 une erreur d’utilisation, 130 ou
143 arrêt par Ctrl-C ou SIGTERM (port fermé).</translation>
    </message>
    <message>
        <source>error: %1</source>
        <translation>erreur&#xa0;: %1</translation>
    </message>
    <message>
        <source>Try &apos;cvd-probe --help&apos;.</source>
        <translation>Essayez «&#xa0;cvd-probe --help&#xa0;».</translation>
    </message>
    <message>
        <source>library: %1</source>
        <translation>bibliothèque&#xa0;: %1</translation>
    </message>
    <message>
        <source>refused: %1</source>
        <translation>refusée&#xa0;: %1</translation>
    </message>
    <message>
        <source>passes the program&apos;s checks, and has both entry points (init_grafcet, VerifCardOut)</source>
        <translation>passe les contrôles du programme, et a ses deux points d’entrée (init_grafcet, VerifCardOut)</translation>
    </message>
    <message>
        <source>stopped; no further request sent, port closed</source>
        <translation>arrêté&#xa0;; plus aucune requête envoyée, port fermé</translation>
    </message>
    <message>
        <source>The operator program&apos;s port N: device N of %1.</source>
        <translation>Le port N du programme de l’opérateur&#xa0;: le périphérique N de %1.</translation>
    </message>
    <message>
        <source>Any serial device.</source>
        <translation>N’importe quel périphérique série.</translation>
    </message>
    <message>
        <source>PATH</source>
        <translation>CHEMIN</translation>
    </message>
    <message>
        <source>Print every frame: ms since start, direction, hex bytes, meaning.</source>
        <translation>Affiche chaque trame&#xa0;: ms depuis le début, sens, octets en hexadécimal, signification.</translation>
    </message>
    <message>
        <source>Print one JSON object per line.</source>
        <translation>Affiche un objet JSON par ligne.</translation>
    </message>
    <message>
        <source>status, reset, card-out, dispense or library</source>
        <translation>status, reset, card-out, dispense ou library</translation>
    </message>
    <message>
        <source>give one command: status, reset, card-out, dispense or library.</source>
        <translation>donnez une commande&#xa0;: status, reset, card-out, dispense ou library.</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;.</source>
        <translation>commande inconnue «&#xa0;%1&#xa0;».</translation>
    </message>
    <message>
        <source>name the dispenser with either --port N or --device PATH.</source>
        <translation>désignez le distributeur par --port N ou par --device CHEMIN.</translation>
    </message>
    <message>
        <source>--trace and --json do not go together.</source>
        <translation>--trace et --json ne vont pas ensemble.</translation>
    </message>
    <message>
        <source>--port takes a port number, 1 to %1.</source>
        <translation>--port prend un numéro de port, de 1 à %1.</translation>
    </message>
    <message>
        <source>no reply within 1 s</source>
        <translation>pas de réponse en 1 s</translation>
    </message>
    <message>
        <source>no reply code in %1</source>
        <translation>pas de code de réponse dans %1</translation>
    </message>
    <message>
        <source>request %1</source>
        <translation>requête %1</translation>
    </message>
    <message>
        <source>reply   %1 after %2 ms</source>
        <translation>réponse %1 après %2 ms</translation>
    </message>
    <message>
        <source>flushed %1 (stale bytes at the opening)</source>
        <translation>vidé %1 (octets périmés à l’ouverture)</translation>
    </message>
    <message>
        <source>pause %L1 s</source>
        <translation>pause %L1 s</translation>
    </message>
    <message>
        <source>port closed</source>
        <translation>port fermé</translation>
    </message>
    <message>
        <source>card-out sent; the dispenser answered %1</source>
        <translation>card-out envoyé&#xa0;; le distributeur a répondu %1</translation>
    </message>
    <message>
        <source>no card-out sent</source>
        <translation>aucun card-out envoyé</translation>
    </message>
    <message>
        <source>cannot make a pipe for the stop signals</source>
        <translation>impossible de créer un tube pour les signaux d’arrêt</translation>
    </message>
    <message>
        <source>cannot make an event for Ctrl-C</source>
        <translation>impossible de créer un événement pour Ctrl-C</translation>
    </message>
    <message>
        <source>cannot catch Ctrl-C (SetConsoleCtrlHandler failed)</source>
        <translation>impossible d’intercepter Ctrl-C (échec de SetConsoleCtrlHandler)</translation>
    </message>
    <message>
        <source>command</source>
        <translation>commande</translation>
    </message>
</context>
</TS>
