// Every text key in English, Italian and Portuguese, one row per key so the three stay side by side.
// Texts shown to the student or sent to the class server are kept exactly as the program has always
// shown them, misspellings and double blanks included: the server and the teachers know them so.
#include "TextsTables.h"

using namespace Qt::StringLiterals;

namespace {

// Fills the three language tables side by side. Each call writes one key into index 0 English, 1
// Italian and 2 Portuguese, the same order that LanguageCode follows.
struct TTableBuilder {
    // Starts as three default tables with every text empty; a key that no call sets stays empty in
    // all three languages.
    std::array<TTextTable, LanguageCount> T;

    // Assigns through a pointer to member, so one call sets the same key in every table and the
    // three translations cannot land under different keys.
    void operator()(QString TTextTable::*key, const QString& en, const QString& it, const QString& pt) {
        T[0].*key = en;
        T[1].*key = it;
        T[2].*key = pt;
    }
    // Overload for the array keys, where i selects the entry. It must be below N, since
    // std::array's operator[] does not check bounds.
    template <std::size_t N>
    void operator()(std::array<QString, N> TTextTable::*key, std::size_t i, const QString& en, const QString& it,
                    const QString& pt) {
        (T[0].*key)[i] = en;
        (T[1].*key)[i] = it;
        (T[2].*key)[i] = pt;
    }
};

} // namespace

// A function, so Texts.cpp can build its language-independent table from the same text. It has one
// place-holder for the file path, with a line break before and after it.
QString ListFileBadText() { return u"File Elenco\r\n%s\r\nnon trovato o con formato errato."_s; }

// Returns the three finished tables. LanguageTables in Texts.cpp calls it inside its static
// initializer and wraps each table in a shared pointer.
std::array<TTextTable, LanguageCount> BuildTextTables() {
    using T = TTextTable;
    // Every assignment below goes through this builder, one row per key with the three languages
    // in fixed order.
    TTableBuilder b;

    // Captions of the fixed controls.
    b(&T::CapTrue, u"TRUE"_s, u"VERO"_s, u"VERDADEIRO"_s);
    // Portuguese repeats the Italian word here; all three arguments are still given so every row
    // lists every language.
    b(&T::CapFalse, u"FALSE"_s, u"FALSO"_s, u"FALSO"_s);
    b(&T::CapKeyword, u"Keyword"_s, u"Parola chiave"_s, u"Palavra-chave"_s);
    // The same three words appear quoted, in capitals, in InstrQuestion entry 5 and, as written,
    // in MsgKeywordsNotInserted. A change here needs those texts changed to match.
    b(&T::CapInsert, u"Insert"_s, u"Inserisci"_s, u"Inserir"_s);
    b(&T::CapValidate, u"Validate"_s, u"Conferma"_s, u"Confirmar"_s);
    b(&T::CapSkip, u"Skip"_s, u"Salta"_s, u"Salta"_s);
    // Quoted in each language by ConfirmPrompt entry 0, MsgKeywordsNotInserted and
    // MsgUpdateAvailable; keep them in step with this caption.
    b(&T::CapCancel, u"Cancel"_s, u"Annulla"_s, u"Cancelar"_s);
    b(&T::CapSchoolAccess, u"SCHOOL Access"_s, u"Accesso SCUOLA"_s, u"Acesso ESCOLA"_s);
    b(&T::CapTeacherList, u"List of teachers"_s, u"Elenco dei docenti"_s, u"Lista de professores"_s);
    b(&T::CapTeacherCode, u"Teacher code"_s, u"Codice docente"_s, u"Código do professor"_s);
    // Shown in the empty code box, in capitals in every language.
    b(&T::CapCodePrompt, u"CODE"_s, u"CODICE"_s, u"CÓDIGO"_s);
    b(&T::CapTeacherAccess, u"TEACHER Access"_s, u"Accesso DOCENTE"_s, u"Acesso PROFESSOR"_s);
    b(&T::CapStudentAccess, u"STUDENT Access (TRAINIG)"_s, u"Accesso STUDENTE (ALLENAMENTO)"_s,
      u"Acesso ALUNO (TREINO)"_s);
    // Both StatusPrompt entries quote this caption word for word in each language, so the status
    // line names the button the student sees.
    b(&T::CapTestRequest, u"TEST request"_s, u"Richiedi il TEST"_s, u"Solicite PROVA"_s);
    b(&T::CapExampleTest, u"Example TEST"_s, u"TEST di esempio"_s, u"PROVA de exemplo"_s);
    b(&T::CapAnswer, u"Answer"_s, u"Rispondi"_s, u"Responde"_s);
    b(&T::CapVersionInfo, u"Version info"_s, u"Info versione"_s, u"Info versão"_s);
    // MsgTestAlreadyPerformed sends the student to this function by name, so a change of wording
    // should reach that message too.
    b(&T::CapRecoverTest, u"Recover Test"_s, u"Recupera Test"_s, u"Recupera  Test"_s);
    // MsgCameraUnavailable quotes this caption in each language as the way to go on when no camera
    // can be used.
    b(&T::CapTypeServerIP, u"Type server IP"_s, u"Digita IP server"_s, u"Digitar IP do servidor"_s);
    b(&T::CapDeleteFiles, u"Delete files"_s, u"Elimina file"_s, u"Apagar arquivos"_s);
    b(&T::CapScanServerIP, u"Scan server IP"_s, u"Scansiona IP server"_s, u"Escanear IP do servidor"_s);
    // Identical in all three languages and ends with two blanks, so the version line does not
    // change with the language.
    b(&T::CapVersionPrefix, u"ver.  "_s, u"ver.  "_s, u"ver.  "_s);
    // Begins with a blank and a dash so it can be appended directly after the version number.
    b(&T::CapBetaSuffix, u" - beta"_s, u" - beta"_s, u" - beta"_s);
    b(&T::CapSoftwareFor, u"Software for Test in presence"_s, u"Software per Test in presenza"_s,
      u"Software para Prova presencial"_s);
    // The trailing blank separates the caption from what follows on the same line.
    b(&T::CapScanQRCode, u"Scan QR code "_s, u"Scansiona il codice QR "_s, u"Escaneie o código QR "_s);
    b(&T::CapResult, u"Result"_s, u"Esito"_s, u"Resultado"_s);
    // Each result caption ends with a colon so a count can follow. The abbreviations SC, MC, "Ord.
    // Abb." and "Txt E." stay the same in all three languages.
    b(&T::CapResultSC, u"Correct questions SC, True/False:"_s, u"Domande corrette SC, Vero/Falso:"_s,
      u"Questões corretas SC, Verdadeiro/Falso:"_s);
    b(&T::CapResultMCTotal, u"Totally correct questions MC, Ord. Abb.:"_s,
      u"Domande totalmente corrette MC, Ord. Abb.:"_s, u"Questões totalmente corretas MC, Ord. Abb.:"_s);
    b(&T::CapResultMCPartial, u"Partially correct questions MC, Ord. Abb.:"_s,
      u"Domande parzialmente corrette MC, Ord. Abb.:"_s, u"Questões parcialmente corretas MC, Ord. Abb.:"_s);
    b(&T::CapResultCOMTotal, u"Totally correct questions Txt E.:"_s, u"Domande totalmente corrette Txt E.:"_s,
      u"Questões totalmente corretas Txt E.:"_s);
    b(&T::CapResultCOMPartial, u"Partially correct questions Txt E.:"_s,
      u"Domande parzialmente corrette Txt E.:"_s, u"Questões parcialmente corretas Txt E.:"_s);
    // The words for skipped here match the quoted word in MsgTestEndsIn in each language.
    b(&T::CapResultSkipped, u"Skipped questions:"_s, u"Domande saltate:"_s, u"Questões puladas:"_s);
    b(&T::CapSend, u"Send"_s, u"Invia"_s, u"Enviar"_s);
    b(&T::CapClose, u"Close"_s, u"Chiudi"_s, u"Fechar"_s);
    // One place-holder, the minutes, and one "\r\n" break in every language; args {"10"} gives
    // "THE TEST WILL END IN 10 MINUTES." on the first line.
    b(&T::MsgTestEndsIn,
      u"THE TEST WILL END IN %s MINUTES.\r\nAt the end, the questions not treated will be considered \"skipped\"."_s,
      u"IL TEST TERMINERÀ TRA %s MINUTI.\r\nAl termine, le domande non trattate saranno considerate \"saltate\"."_s,
      u"A PROVA TERMINARÁ EM %s MINUTOS.\r\nAo final, as questões não tratadas serão consideradas \"puladas\"."_s);
    // Identical in all three languages. MsgKeywordsNotInserted, MsgAnswersUnreadable and
    // MsgUpdateAvailable quote it.
    b(&T::CapOK, u"OK"_s, u"OK"_s, u"OK"_s);
    b(&T::CapIntroExample, u"Take the EXAMPLE TEST"_s, u"Svolgi il TEST DI ESEMPIO"_s, u"Faça a PROVA DE EXEMPLO"_s);
    b(&T::CapIntroSchool, u"Take the Test on the school network."_s, u"Svolgi il Test sulla rete della scuola."_s,
      u"Faça a Prova na rede da escola."_s);
    b(&T::CapIntroTeacher, u"Choose the name of your teacher or enter code he communicate at first access."_s,
      u"Scegli il nome del tuo docente o inserisci il codice che ti ha comunicato al primo accesso."_s,
      u"Escolha o nome do seu professor ou digite o código que ele informou no primeiro acesso."_s);
    b(&T::CapIntroTraining, u"Run an AI-generated Test."_s, u"Svolgi un Test generato dall'IA."_s,
      u"Faça uma Prova gerada por IA."_s);

    // Question instructions, by kind.
    b(&T::InstrQuestion, 0,
      u"SELECT, AS REQUIRED, ONLY ONE ANSWER AMONG THE FOLLOWING (NOT NECESSERLY THAT ONE SELECTED).%s"_s,
      u"SELEZIONA, COME RICHIESTO, UNA SOLA RISPOSTA TRA LE SEGUENTI (NON NECESSARIAMENTE QUELLA SELEZIONATA).%s"_s,
      u"SELECIONE, CONFORME SOLICITADO, APENAS UMA RESPOSTA ENTRE AS SEGUINTES (NÃO NECESSARIAMENTE A SELECIONADA).%s"_s);
    // Entry 1 puts its place-holder after a line break for the upper bound: args {"3"} gives
    // "...BETWEEN" and then "0 AND 3." on its own line.
    b(&T::InstrQuestion, 1, u"SELECT, AS REQUIRED, A NUMBER OF ANSWERS BETWEEN\r\n0 AND %s."_s,
      u"SELEZIONA, COME RICHIESTO, UN NUMERO DI RISPOSTE COMPRESO TRA\r\n0 E %s."_s,
      u"SELECIONE, CONFORME SOLICITADO, UM NÚMERO DE RESPOSTAS ENTRE\r\n0 E %s."_s);
    // Entries 0, 2, 3 and 4 end with a place-holder right after the full stop. FormatText with no
    // arguments fills it with nothing, leaving the sentence alone.
    b(&T::InstrQuestion, 2, u"DETERMINE IF THE STATEMENT IS TRUE OR FALSE.%s"_s,
      u"STABILISCI SE L'AFFERMAZIONE È VERA O FALSA.%s"_s, u"DETERMINE SE A AFIRMAÇÃO É VERDADEIRA OU FALSA.%s"_s);
    b(&T::InstrQuestion, 3, u"DRAG THE ITEMS, ORDERING THEM AS REQUIRED.%s"_s,
      u"TRASCINA GLI ELEMENTI, ORDINANDOLI COME RICHIESTO.%s"_s,
      u"ARRASTE OS ITENS, ORDENANDO-OS CONFORME SOLICITADO.%s"_s);
    b(&T::InstrQuestion, 4, u"DRAG THE ITEMS IN THE RIGHT COLUMN, MATCHING THEM WITH THE ITEMS IN THE LEFT COLUMN.%s"_s,
      u"TRASCINA GLI ELEMENTI DELLA COLONNA DI DESTRA, ABBINANDOLI AGLI ELEMENTI DELLA COLONNA DI SINISTRA.%s"_s,
      u"ARRASTE OS ITENS DA COLUNA DA DIREITA, ASSOCIANDO-OS AOS ITENS DA COLUNA DA ESQUERDA.%s"_s);
    // Entry 5 has its place-holder mid-sentence for the keyword count, so args {"5"} gives "THE 5
    // KEYWORDS". The "\r\n" puts the warning on its own line.
    b(&T::InstrQuestion, 5,
      u"WRITE IN THE RIGHT TEXT BOX THE %s KEYWORDS REQUESTED AND INSERT THEM INSIDE THE TEXT CLICKING ON THE "
      u"BUTTON \"INSERT\".\r\nATTENTION: THE KEYWORDS NOT INSERTED WILL NOT BE AQUIRED."_s,
      u"SCRIVI NELLE APPOSITE CASELLE DI TESTO LE %s PAROLE CHIAVE RICHIESTE E INSERISCILE NEL TESTO CLICCANDO SUL "
      u"PULSANTE \"INSERISCI\".\r\nATTENZIONE: LE PAROLE CHIAVE NON INSERITE NON SARANNO ACQUISITE."_s,
      u"ESCREVA NAS CAIXAS DE TEXTO APROPRIADAS AS %s PALAVRAS-CHAVE SOLICITADAS E INSIRA-AS NO TEXTO CLICANDO NO "
      u"BOTÃO \"INSERIR\".\r\nATENÇÃO: AS PALAVRAS-CHAVE NÃO INSERIDAS NÃO SERÃO REGISTRADAS."_s);

    // Status line, confirm panel and time caption.
    b(&T::StatusPrompt, 0, u"To start, wait for the connection and click on \"TEST request\"."_s,
      u"Per iniziare, attendi la connessione e clicca su \"Richiedi il TEST\"."_s,
      u"Para começar, aguarde a conexão e clique em \"Solicite PROVA\"."_s);
    // Entry 0 is for a workstation not yet connected and entry 1 for one already connected. Both
    // quote CapTestRequest word for word.
    b(&T::StatusPrompt, 1, u"Workstation connected. To start, click on \"TEST request\"."_s,
      u"Postazione connessa. Per iniziare, clicca su \"Richiedi il TEST\"."_s,
      u"Estação de trabalho conectada. Para começar, clique em \"Solicite PROVA\"."_s);
    // Entry 0 spans two lines and names the cancel button. Entry 1, for expired time, drops that
    // hint.
    b(&T::ConfirmPrompt, 0, u"Confirm your choice or skip the question.\r\nTo delete the choice, click on \"Cancel\"."_s,
      u"Conferma la tua scelta o salta la domanda.\r\nPer cancellare la scelta, clicca su \"Annulla\"."_s,
      u"Confirme sua escolha ou pule a questão.\r\nPara apagar a escolha, clique em \"Cancelar\"."_s);
    b(&T::ConfirmPrompt, 1, u"Time expired. Confirm your choice or skip the question."_s,
      u"Tempo scaduto. Conferma la tua scelta o salta la domanda."_s,
      u"Tempo esgotado. Confirme sua escolha ou pule a questão."_s);
    // The "\r\n" splits each caption over two lines. Entry 0 is for the current question and entry
    // 1 for the whole test.
    b(&T::TimeLeftCaption, 0, u"Time left for\r\nthe current question"_s, u"Tempo rimasto per\r\nla domanda corrente"_s,
      u"Tempo restante para\r\na questão atual"_s);
    b(&T::TimeLeftCaption, 1, u"Time left for\r\nthe Test"_s, u"Tempo rimasto per\r\nil Test"_s,
      u"Tempo restante para\r\na Prova"_s);

    // Test header, connection status, teacher list.
    b(&T::CapTestOf, u"Test of "_s, u"Test di "_s, u"Prova de "_s);
    // Each prefix ends with a blank so a name can follow directly.
    b(&T::CapTeacherPrefix, u"Teacher "_s, u"Docente "_s, u"Professor "_s);
    b(&T::CapClassPrefix, u"Class: "_s, u"Classe: "_s, u"Turma: "_s);
    // Two place-holders in the same order in every language, the client's identity and then the
    // address. FormatText fills by position, so reordering them in one language would swap the
    // values.
    b(&T::StatusConnecting, u"%s on connection to %s"_s, u"%s in connessione a %s"_s, u"%s conectando a %s"_s);
    // Same two place-holders and order as StatusConnecting.
    b(&T::StatusConnected, u"%s connected to %s"_s, u"%s connesso a %s"_s, u"%s conectado a %s"_s);
    b(&T::StatusSending, u"sending..."_s, u"invio in corso..."_s, u"enviando..."_s);
    // Written between dashes so it reads as a prompt rather than a teacher's name.
    b(&T::CapChooseTeacher, u"- choice your teacher -"_s, u"- scegli il tuo docente -"_s,
      u"- escolha seu professor -"_s);

    // Sent to the class server in error lines: the server shows them as they are.
    b(&T::NetErrorText, 0, u"Generic error"_s, u"Errore Generico"_s, u"Erro Genérico"_s);
    // Index 0 is the generic error, 1 a test file not received, 2 a test file not readable, and 3
    // an answer file not readable. Four entries fill the array of size 4.
    b(&T::NetErrorText, 1, u"Network error: test file not received"_s, u"Errore di rete: file Test non ricevuto"_s,
      u"Erro de rede: file Prova não recebido"_s);
    b(&T::NetErrorText, 2, u"Network error: test file not readable"_s,
      u"Errore di rete: file Test ricevuto illeggibile"_s, u"Erro de rede: file Prova recebido ilegível"_s);
    b(&T::NetErrorText, 3, u"Network error: answer file not readable"_s, u"Errore di rete: file Risposte illeggibile"_s,
      u"Erro de rede: file Resposta ilegível"_s);

    // Both reasons are complete sentences without place-holders.
    b(&T::ReasonNoServer, u"Nobody answers at this address and port: the class server is not started."_s,
      u"Nessuno risponde a questo indirizzo e porta: il server della classe non è avviato."_s,
      u"Ninguém responde neste endereço e porta: o servidor da turma não foi iniciado."_s);
    b(&T::ReasonUnreachable, u"The address cannot be reached: check the address or the network."_s,
      u"L'indirizzo non è raggiungibile: controlla l'indirizzo o la rete."_s,
      u"O endereço não pode ser alcançado: verifique o endereço ou a rede."_s);

    // Input boxes.
    b(&T::QryNameTitle, u"Insert your surname and name"_s, u"Inserisci il tuo cognome e nome"_s,
      u"Insira seu sobrenome e nome"_s);
    b(&T::QryNamePrompt, u"Surname and Name: "_s, u"Cognome e Nome: "_s, u"Sobrenome e Nome: "_s);
    // The code length of 8 stated here matches MsgRecoverIntro and MsgBadTestCode.
    b(&T::QryCodeTitle, u"Insert the Test code (8 chars)"_s, u"Inserisci il codice del Test (8 caratteri)"_s,
      u"Insira o código da Prova (8 caracteres)"_s);
    b(&T::QryCodePrompt, u"Code: "_s, u"Codice: "_s, u"Código: "_s);
    // Title and prompt have no place-holders; the prompt ends with a colon and a blank.
    b(&T::QryServerIPTitle, u"SERVER IP address"_s, u"Indirizzo IP del SERVER"_s, u"Endereço IP do SERVIDOR"_s);
    b(&T::QryServerIPPrompt, u"SERVER IP: "_s, u"IP DEL SERVER: "_s, u"IP DO SERVIDOR: "_s);

    // Start-up, connection, test request and server exchange.
    b(&T::MsgAlreadyRunning, u"Kalmiro Zentiqa CLIENT is already running."_s,
      u"Kalmiro Zentiqa CLIENT è già in esecuzione."_s, u"Kalmiro Zentiqa CLIENT já está em execução."_s);
    // Two sentences split by "\r\n", with no place-holders.
    b(&T::MsgCipherUnavailable,
      u"Kalmiro Zentiqa CLIENT cannot start: the encryption library does not provide the cipher it needs (Triple "
      u"DES).\r\nInstall the system's OpenSSL libraries again."_s,
      u"Kalmiro Zentiqa CLIENT non può avviarsi: la libreria di crittografia non fornisce il cifrario di cui ha "
      u"bisogno (Triple DES).\r\nInstalla di nuovo le librerie OpenSSL del sistema."_s,
      u"Kalmiro Zentiqa CLIENT não pode iniciar: a biblioteca de criptografia não fornece a cifra de que precisa "
      u"(Triple DES).\r\nInstale novamente as bibliotecas OpenSSL do sistema."_s);
    b(&T::MsgChooseTeacher, u"You must choose a teacher or enter a code."_s,
      u"Devi scegliere un docente o inserire un codice."_s, u"Você deve escolher um professor ou digitar um código."_s);
    b(&T::MsgBadServerIP, u"The IP address is not correct."_s, u"L'indirizzo IP non è corretto."_s,
      u"O endereço IP não está correto."_s);
    b(&T::MsgRemoteUnavailable,
      u"An error has occurred. The remote access mode is temporarily unavailable.\r\nCheck the Internet connection "
      u"of this computer"_s,
      u"Si è verificato un errore. La modalità di accesso remoto è temporaneamente non disponibile.\r\nControlla la "
      u"connessione a Internet di questo computer"_s,
      u"Ocorreu um erro. O modo de acesso remoto está temporariamente indisponível.\r\nVerifique a conexão com a "
      u"Internet deste computador"_s);
    // All three languages take the same text from ListFileBadText, so the language tables and the
    // language-independent table in Texts.cpp agree. LoadLanguageTexts relies on this key being
    // non-empty in each language table to tell them from the empty start table.
    b(&T::MsgListFileBad, ListFileBadText(), ListFileBadText(), ListFileBadText());
    b(&T::MsgTestNotOnServer, u"Test not available on the SERVER."_s, u"Test non disponibile sul SERVER."_s,
      u"Prova não disponível no SERVIDOR."_s);
    b(&T::MsgBadTestFormat, u"The format of the Test received is wrong. Redo the request."_s,
      u"Il formato del Test ricevuto è errato. Ripeti la richiesta."_s,
      u"O formato da Prova recebida está errado. Refaça a solicitação."_s);
    b(&T::MsgTestReceiveError, u"An error occurred while receiving the Test file. Please try the request again."_s,
      u"Si è verificato un errore durante la ricezione del file del Test. Riprova a fare la richiesta."_s,
      u"Ocorreu um erro ao receber o arquivo da Prova. Tente fazer a solicitação novamente."_s);
    // Has no place-holder; it names the recover function in quotes.
    b(&T::MsgTestAlreadyPerformed,
      u"The Test currently running has been partially or totally performed. To finish the Test or to resend the "
      u"answers to the SERVER, use the function \"recover Test\"."_s,
      u"Il Test in corso è già stato svolto in parte o per intero. Per terminare il Test o per inviare di nuovo le "
      u"risposte al SERVER, usa la funzione \"Recupera Test\"."_s,
      u"A Prova em curso já foi realizada parcial ou totalmente. Para terminar a Prova ou reenviar as respostas ao "
      u"SERVIDOR, use a função \"Recupera Test\"."_s);
    b(&T::MsgAnswersSent, u"Answers sent correctly to the SERVER."_s, u"Risposte inviate correttamente al SERVER."_s,
      u"Respostas enviadas corretamente ao SERVIDOR."_s);
    // One place-holder at the very end, the test code, after a line break.
    b(&T::MsgAnswersSavedLocally,
      u"Answers locally saved.\r\nTry sending again by communicating this code to the teacher: %s"_s,
      u"Risposte salvate localmente.\r\nRiprova l'invio comunicando al docente questo codice: %s"_s,
      u"Respostas salvas localmente.\r\nTente enviar novamente informando ao professor este código: %s"_s);
    b(&T::MsgExitNotAllowed,
      u"To exit the application it is necessary to finish the Test or to enable the closure from server."_s,
      u"Per uscire dall'applicazione è necessario terminare il Test o abilitare la chiusura dal server."_s,
      u"Para sair do aplicativo é necessário terminar a Prova ou habilitar o encerramento pelo servidor."_s);
    // Has no place-holder.
    b(&T::MsgExamCloseRefused,
      u"The test is in course: the window closes once the test is finished and the answers are sent or saved."_s,
      u"Il test è in corso: la finestra si chiude quando il test è terminato e le risposte sono inviate o salvate."_s,
      u"A prova está em andamento: a janela fecha quando a prova terminar e as respostas forem enviadas ou salvas."_s);
    // Two place-holders, the time of day first and then the length; the Italian and Portuguese
    // texts keep that order.
    b(&T::MsgExamLeftWindow, u"You left the test window at %s for %s."_s,
      u"Hai lasciato la finestra del test alle %s per %s."_s, u"Você saiu da janela da prova às %s por %s."_s);
    // The Italian and Portuguese texts put the single place-holder at the start, which is harmless
    // since there is only one.
    b(&T::MsgExamScreenChanged, u"A screen was added or removed at %s."_s,
      u"Alle %s è stato aggiunto o tolto uno schermo."_s, u"Às %s uma tela foi adicionada ou removida."_s);
    // These two captions are repeated in the wording of MsgExamLeavesSummary.
    b(&T::CapExamLeaveCount, u"Times the test window was left:"_s, u"Volte in cui è stata lasciata la finestra del test:"_s,
      u"Vezes que a janela da prova foi deixada:"_s);
    b(&T::CapExamLeaveTime, u"Time away from the test window:"_s, u"Tempo fuori dalla finestra del test:"_s,
      u"Tempo fora da janela da prova:"_s);
    // Two place-holders, the count and then the time away, in every language.
    b(&T::MsgExamLeavesSummary, u"Times the test window was left: %s, time away: %s."_s,
      u"Volte in cui è stata lasciata la finestra del test: %s, tempo fuori: %s."_s,
      u"Vezes que a janela da prova foi deixada: %s, tempo fora: %s."_s);
    // One place-holder at the end for the address, which is shown as text rather than opened.
    b(&T::MsgExamLinkOff, u"In exam mode the client opens no web page. The maker's address: %s"_s,
      u"In modalità esame il client non apre pagine web. L'indirizzo del produttore: %s"_s,
      u"No modo de exame o cliente não abre páginas web. O endereço do fabricante: %s"_s);
    // Two paragraphs split by "\r\n", with no place-holders.
    b(&T::MsgExamUpdateOff,
      u"In exam mode the client downloads no update and starts no installer.\r\nOn this workstation the client "
      u"is updated with the school's package: ask the school's technician."_s,
      u"In modalità esame il client non scarica aggiornamenti e non avvia installatori.\r\nSu questa postazione "
      u"il client si aggiorna con il pacchetto della scuola: chiedi al tecnico della scuola."_s,
      u"No modo de exame o cliente não baixa atualizações nem inicia instaladores.\r\nNeste computador o "
      u"cliente é atualizado com o pacote da escola: pergunte ao técnico da escola."_s);
    // Says the application stays open, unlike MsgServerIPModified, which announces that it closes.
    b(&T::MsgExamServerIPInForce,
      u"The IP address of the server has been modified.\r\nThe client connects to the new address now; the "
      u"application stays open."_s,
      u"L'indirizzo IP del server è stato modificato.\r\nIl client si collega ora al nuovo indirizzo; "
      u"l'applicazione resta aperta."_s,
      u"O endereço IP do servidor foi alterado.\r\nO cliente se conecta agora ao novo endereço; o aplicativo "
      u"continua aberto."_s);
    // Title and prompt of the quit-password input box; neither has a place-holder.
    b(&T::QryQuitPasswordTitle, u"Quit password"_s, u"Password di uscita"_s, u"Senha de saída"_s);
    b(&T::QryQuitPasswordPrompt, u"Closing the client before a test needs the school's quit password:"_s,
      u"Per chiudere il client prima di un test serve la password di uscita della scuola:"_s,
      u"Para fechar o cliente antes de uma prova é preciso a senha de saída da escola:"_s);
    // The two outcomes both say the client stays open, one for a wrong password and one for a
    // cancelled box.
    b(&T::MsgQuitPasswordWrong, u"Wrong password: the client stays open."_s,
      u"Password errata: il client resta aperto."_s, u"Senha errada: o cliente continua aberto."_s);
    b(&T::MsgQuitPasswordCancelled, u"The client stays open: closing it before a test needs the quit password."_s,
      u"Il client resta aperto: per chiuderlo prima di un test serve la password di uscita."_s,
      u"O cliente continua aberto: para fechá-lo antes de uma prova é preciso a senha de saída."_s);
    // Wraps the findings in one sentence; the three entries below each give one finding.
    b(&T::MsgExamNoticed, u"Noticed: %s."_s, u"Rilevato: %s."_s, u"Detectado: %s."_s);
    // One place-holder, the number of screens.
    b(&T::MsgExamNoticedScreens, u"%s screens"_s, u"%s schermi"_s, u"%s telas"_s);
    // The finding used without a name, next to the named form below.
    b(&T::CapExamNoticedMachine, u"virtual machine"_s, u"macchina virtuale"_s, u"máquina virtual"_s);
    // One place-holder in parentheses for the machine's name.
    b(&T::MsgExamNoticedMachine, u"virtual machine (%s)"_s, u"macchina virtuale (%s)"_s, u"máquina virtual (%s)"_s);
    // One place-holder for a program's name, placed first in every language.
    b(&T::MsgExamNoticedRunning, u"%s running"_s, u"%s in esecuzione"_s, u"%s em execução"_s);
    // Has no place-holder.
    b(&T::MsgDeleteNotEnabled,
      u"To proceed to the deletion of the temporary files of Kalmiro Zentiqa CLIENT it is necessary to enable this "
      u"feature from the server."_s,
      u"Per procedere all'eliminazione dei file temporanei di Kalmiro Zentiqa CLIENT è necessario abilitare questa "
      u"funzione dal server."_s,
      u"Para prosseguir com a exclusão dos arquivos temporários do Kalmiro Zentiqa CLIENT é necessário habilitar "
      u"este recurso no servidor."_s);
    // Has no place-holder.
    b(&T::MsgDisconnectError,
      u"There was an error in the disconnection procedure. This workstation is now disconnected but the alert was "
      u"not sent to the server."_s,
      u"Si è verificato un errore nella procedura di disconnessione. Questa postazione ora è disconnessa, ma "
      u"l'avviso non è stato inviato al server."_s,
      u"Ocorreu um erro no procedimento de desconexão. Esta estação de trabalho agora está desconectada, mas o "
      u"aviso não foi enviado ao servidor."_s);

    // The running test, saving, recovery and resending.
    b(&T::MsgKeywordsNotInserted,
      u"WARNING! Some keywords have not been acquired (probably not pressing the \"Insert\" key). \r\nChoose \"OK\" "
      u"to proceed anyway or \"Cancel\" to return to the question."_s,
      u"ATTENZIONE! Alcune parole chiave non sono state acquisite (probabilmente non è stato premuto il tasto "
      u"\"Inserisci\"). \r\nScegli \"OK\" per procedere comunque o \"Annulla\" per tornare alla domanda."_s,
      u"ATENÇÃO! Algumas palavras-chave não foram registradas (provavelmente a tecla \"Inserir\" não foi "
      u"pressionada). \r\nEscolha \"OK\" para prosseguir mesmo assim ou \"Cancelar\" para voltar à questão."_s);
    // Same opening as MsgKeywordsNotInserted, but without the OK or Cancel choice, since the time
    // has already run out.
    b(&T::MsgKeywordsLostTimeUp,
      u"Some keywords have not been acquired (probably not pressing the \"Insert\" key).\r\nTime for the current "
      u"question is expired."_s,
      u"Alcune parole chiave non sono state acquisite (probabilmente non è stato premuto il tasto "
      u"\"Inserisci\").\r\nIl tempo per la domanda corrente è scaduto."_s,
      u"Algumas palavras-chave não foram registradas (provavelmente a tecla \"Inserir\" não foi pressionada).\r\nO "
      u"tempo para a questão atual se esgotou."_s);
    // Two paragraphs, with no place-holders.
    b(&T::MsgCannotSaveAnswers,
      u"Kalmiro Zentiqa CLIENT is not able to save the answers.\r\nClose the application and check the access "
      u"permissions to computer folders. If necessary, reinstall the application."_s,
      u"Kalmiro Zentiqa CLIENT non riesce a salvare le risposte.\r\nChiudi l'applicazione e controlla i permessi di "
      u"accesso alle cartelle del computer. Se necessario, reinstalla l'applicazione."_s,
      u"O Kalmiro Zentiqa CLIENT não consegue salvar as respostas.\r\nFeche o aplicativo e verifique as permissões "
      u"de acesso às pastas do computador. Se necessário, reinstale o aplicativo."_s);
    // Ends with a question on its own line and states the code length of 8.
    b(&T::MsgRecoverIntro,
      u"With this procedure it is possible to complete a partially performed Test or resend to the SERVER a "
      u"completed Test for the evaluation. The Test code (8 chars) will be required.\r\nGo on?"_s,
      u"Con questa procedura è possibile completare un Test svolto in parte o inviare di nuovo al SERVER un Test "
      u"completato per la valutazione. Sarà richiesto il codice del Test (8 caratteri).\r\nProcedere?"_s,
      u"Com este procedimento é possível completar uma Prova realizada parcialmente ou reenviar ao SERVIDOR uma "
      u"Prova concluída para a avaliação. Será solicitado o código da Prova (8 caracteres).\r\nContinuar?"_s);
    // States the code rule: 8 hexadecimal characters, digits and A to F, such as "1A2B3C4D".
    b(&T::MsgBadTestCode,
      u"The Test´s code must be  comprised by 8 exhadecimal characters (numbers and letters from A to F)."_s,
      u"Il codice del Test deve essere composto da 8 caratteri esadecimali (numeri e lettere da A a F)."_s,
      u"O código da Prova deve ser composto por 8 caracteres hexadecimais (números e letras de A a F)."_s);
    // One place-holder, the code.
    b(&T::MsgAskPerformTest, u"Perform the Test corresponding to the code %s?"_s,
      u"Svolgere il Test corrispondente al codice %s?"_s, u"Realizar a Prova correspondente ao código %s?"_s);
    // Three place-holders in every language, in the order code, candidate, date; FormatText fills
    // them by position.
    b(&T::MsgAskResend,
      u"The Test corresponding to the code %s has been completed by the candidate %s on date %s.\r\nResend the "
      u"answers to the SERVER?"_s,
      u"Il Test corrispondente al codice %s è stato completato dal candidato %s in data %s.\r\nInviare di nuovo le "
      u"risposte al SERVER?"_s,
      u"A Prova correspondente ao código %s foi concluída pelo candidato %s na data %s.\r\nReenviar as respostas ao "
      u"SERVIDOR?"_s);
    // Same three place-holders in the same order as MsgAskResend.
    b(&T::MsgAskFinish,
      u"The Test corresponding to the code %s has been partially performed by the candidate %s on date %s.\r\nDo "
      u"you want to finish it?"_s,
      u"Il Test corrispondente al codice %s è stato svolto in parte dal candidato %s in data %s.\r\nVuoi "
      u"terminarlo?"_s,
      u"A Prova correspondente ao código %s foi realizada parcialmente pelo candidato %s na data %s.\r\nDeseja "
      u"terminá-la?"_s);
    // One place-holder, the code; it quotes CapOK.
    b(&T::MsgAnswersUnreadable,
      u"The Test corresponding to the code %s has been performed but the answers are not readable.\r\nSelect "
      u"\"OK\" to perform it again"_s,
      u"Il Test corrispondente al codice %s è stato svolto ma le risposte non sono leggibili.\r\nSeleziona \"OK\" "
      u"per svolgerlo di nuovo"_s,
      u"A Prova correspondente ao código %s foi realizada, mas as respostas não são legíveis.\r\nSelecione \"OK\" "
      u"para realizá-la novamente"_s);
    // One place-holder, the code, with no line break.
    b(&T::MsgTestCodeUnavailable,
      u"The Test with code %s is not available. It is necessary to redo the administration procedure, assigning a "
      u"new code, from the server."_s,
      u"Il Test con codice %s non è disponibile. È necessario ripetere dal server la procedura di somministrazione, "
      u"assegnando un nuovo codice."_s,
      u"A Prova com código %s não está disponível. É necessário refazer no servidor o procedimento de aplicação, "
      u"atribuindo um novo código."_s);

    // Service functions.
    b(&T::MsgUpdateNotWhileConnecting,
      u"The update procedure is not allowed while connecting to the teacher´s server."_s,
      u"La procedura di aggiornamento non è consentita durante la connessione al server del docente."_s,
      u"O procedimento de atualização não é permitido durante a conexão com o servidor do professor."_s);
    // Four lines split by "\r\n", ending with a question; no place-holders.
    b(&T::MsgUpdateIntro,
      u"The application will search for an updated version of Kalmiro Zentiqa CLIENT on the author WEB site.\r\nIt "
      u"is necessary an active internet connection.\r\nIf this workstation is already connected to Kalmiro Quarnel, "
      u"it will be disconnected\r\nDo you want to proceed?"_s,
      u"L'applicazione cercherà una versione aggiornata di Kalmiro Zentiqa CLIENT sul sito WEB dell'autore.\r\nÈ "
      u"necessaria una connessione a internet attiva.\r\nSe questa postazione è già connessa a Kalmiro Quarnel, "
      u"sarà disconnessa\r\nVuoi procedere?"_s,
      u"O aplicativo procurará uma versão atualizada do Kalmiro Zentiqa CLIENT no site WEB do autor.\r\nÉ "
      u"necessária uma conexão ativa com a internet.\r\nSe esta estação de trabalho já estiver conectada ao Kalmiro "
      u"Quarnel, ela será desconectada\r\nDeseja prosseguir?"_s);
    // One place-holder, the installed version.
    b(&T::MsgUpdateNone,
      u"The version of Kalmiro Zentiqa CLIENT currently installed (%s) is the latest released by the author.\r\nNo "
      u"update is currently available."_s,
      u"La versione di Kalmiro Zentiqa CLIENT attualmente installata (%s) è l'ultima rilasciata dall'autore.\r\nAl "
      u"momento non è disponibile alcun aggiornamento."_s,
      u"A versão do Kalmiro Zentiqa CLIENT instalada atualmente (%s) é a mais recente lançada pelo autor.\r\nNo "
      u"momento não há atualizações disponíveis."_s);
    // Two place-holders, the installed version and then the published one. It also quotes OK and
    // the cancel button.
    b(&T::MsgUpdateAvailable,
      u"The version of Kalmiro Zentiqa CLIENT currently installed (%s) will be updated to the latest one released "
      u"by the author (%s).\r\nThe procedure could last few minutes.\r\nTo proceed click on  \"OK\", to interrupt "
      u"click on \"Cancel\"."_s,
      u"La versione di Kalmiro Zentiqa CLIENT attualmente installata (%s) sarà aggiornata all'ultima rilasciata "
      u"dall'autore (%s).\r\nLa procedura potrebbe durare alcuni minuti.\r\nPer procedere clicca su \"OK\", per "
      u"interrompere clicca su \"Annulla\"."_s,
      u"A versão do Kalmiro Zentiqa CLIENT instalada atualmente (%s) será atualizada para a mais recente lançada "
      u"pelo autor (%s).\r\nO procedimento pode levar alguns minutos.\r\nPara prosseguir clique em \"OK\", para "
      u"interromper clique em \"Cancelar\"."_s);
    // The place-holder sits alone on the last line, after "\r\n", so a long error description
    // starts on a fresh line.
    b(&T::MsgUpdateError, u"There were some problems in the update process.\r\nThe error message is: \r\n%s"_s,
      u"Si sono verificati dei problemi durante l'aggiornamento.\r\nIl messaggio di errore è: \r\n%s"_s,
      u"Ocorreram alguns problemas no processo de atualização.\r\nA mensagem de erro é: \r\n%s"_s);
    // Three lines, with no place-holders.
    b(&T::MsgUpdateInfoUnreadable,
      u"The information of the updated version of Kalmiro Zentiqa CLIENT are not readable.\r\nIt could be a "
      u"connection issue with the author WEB site.\r\nRetry the update procedure later."_s,
      u"Le informazioni sulla versione aggiornata di Kalmiro Zentiqa CLIENT non sono leggibili.\r\nPotrebbe "
      u"trattarsi di un problema di connessione con il sito WEB dell'autore.\r\nRiprova più tardi la procedura di "
      u"aggiornamento."_s,
      u"As informações da versão atualizada do Kalmiro Zentiqa CLIENT não são legíveis.\r\nPode ser um problema "
      u"de conexão com o site WEB do autor.\r\nTente novamente o procedimento de atualização mais tarde."_s);
    // No place-holders.
    b(&T::MsgUpdateNotSetUp,
      u"Updates are not set up for this copy of Kalmiro Zentiqa CLIENT: it has no key to check the releases of "
      u"the author.\r\nNothing has been downloaded. Ask whoever installed it for a newer version."_s,
      u"Gli aggiornamenti non sono configurati per questa copia di Kalmiro Zentiqa CLIENT: non ha la chiave per "
      u"verificare le versioni rilasciate dall'autore.\r\nNon è stato scaricato nulla. Chiedi una versione più "
      u"recente a chi l'ha installata."_s,
      u"As atualizações não estão configuradas para esta cópia do Kalmiro Zentiqa CLIENT: ela não tem a chave para "
      u"verificar as versões lançadas pelo autor.\r\nNada foi baixado. Peça uma versão mais recente a quem a "
      u"instalou."_s);
    // One place-holder at the very end, on its own line, for the reason the version file was not
    // believed.
    b(&T::MsgUpdateCannotCheck,
      u"It was not possible to check for updates of Kalmiro Zentiqa CLIENT: the update information received from "
      u"the author WEB site has expired or is not meant for this computer.\r\nNothing has been downloaded. Retry "
      u"later; if the problem persists, tell your teacher.\r\nThe error message is: \r\n%s"_s,
      u"Non è stato possibile verificare la presenza di aggiornamenti di Kalmiro Zentiqa CLIENT: le informazioni "
      u"di aggiornamento ricevute dal sito WEB dell'autore sono scadute o non sono destinate a questo computer."
      u"\r\nNon è stato scaricato nulla. Riprova più tardi; se il problema persiste, avvisa il tuo docente.\r\n"
      u"Il messaggio di errore è: \r\n%s"_s,
      u"Não foi possível verificar se há atualizações do Kalmiro Zentiqa CLIENT: as informações de atualização "
      u"recebidas do site WEB do autor expiraram ou não se destinam a este computador.\r\nNada foi baixado. Tente "
      u"novamente mais tarde; se o problema persistir, avise o seu professor.\r\nA mensagem de erro é: \r\n%s"_s);
    // No place-holder.
    b(&T::MsgServerIPUnchanged, u"The IP address of the server has not been changed."_s,
      u"L'indirizzo IP del server non è stato modificato."_s, u"O endereço IP do servidor não foi alterado."_s);
    // Announces that the application closes, unlike MsgExamServerIPInForce, which keeps it open.
    b(&T::MsgServerIPModified,
      u"The IP address of the server has been modified.\r\nThe application will be closed now; when the "
      u"application restarts the connection with the server will be up again."_s,
      u"L'indirizzo IP del server è stato modificato.\r\nOra l'applicazione verrà chiusa; al riavvio "
      u"dell'applicazione la connessione con il server sarà di nuovo attiva."_s,
      u"O endereço IP do servidor foi alterado.\r\nO aplicativo será fechado agora; quando o aplicativo for "
      u"reiniciado, a conexão com o servidor estará ativa novamente."_s);
    // Quotes the tools icon's name in each language.
    b(&T::MsgBadServerIPTools,
      u"The IP address is not correct or has not been modified.\r\nClick on the icon \"tools\" to execute again the "
      u"insertion."_s,
      u"L'indirizzo IP non è corretto o non è stato modificato.\r\nClicca sull'icona \"strumenti\" per ripetere "
      u"l'inserimento."_s,
      u"O endereço IP não está correto ou não foi alterado.\r\nClique no ícone \"ferramentas\" para repetir a "
      u"inserção."_s);
    // Two lines, with no place-holders.
    b(&T::MsgBadQRServerIP,
      u"The decoded IP address is not correct.\r\nPlease, use only QR code showed in Kalmiro Quarnel."_s,
      u"L´indirizzo IP decodificato non è corretto.\r\nUtilizzare solo il codice QR visualizzato da Kalmiro Quarnel."_s,
      u"O endereço IP decodificado não está correto.\r\nUse apenas o código QR exibido pelo Kalmiro Quarnel."_s);
    // Quotes CapTypeServerIP in each language.
    b(&T::MsgCameraUnavailable,
      u"No camera is available, or access to the camera was refused.\r\nYou can type the server IP address with "
      u"\"Type server IP\"."_s,
      u"Nessuna fotocamera disponibile, oppure l'accesso alla fotocamera è stato negato.\r\nPuoi digitare "
      u"l'indirizzo IP del server con \"Digita IP server\"."_s,
      u"Nenhuma câmera disponível, ou o acesso à câmera foi negado.\r\nVocê pode digitar o endereço IP do "
      u"servidor com \"Digitar IP do servidor\"."_s);
    // Three lines ending in a question; no place-holders.
    b(&T::MsgAskDeleteTempFiles,
      u"The temporary files of Kalmiro Zentiqa CLIENT will be completely deleted.\r\nWARNING: the Tests saved "
      u"locallyand not yet evaluated will be completely deleted.\r\nDo you want to proceed?"_s,
      u"I file temporanei di Kalmiro Zentiqa CLIENT saranno eliminati completamente.\r\nATTENZIONE: i Test salvati "
      u"localmente e non ancora valutati saranno eliminati completamente.\r\nVuoi procedere?"_s,
      u"Os arquivos temporários do Kalmiro Zentiqa CLIENT serão completamente apagados.\r\nATENÇÃO: as Provas "
      u"salvas localmente e ainda não avaliadas serão completamente apagadas.\r\nDeseja prosseguir?"_s);
    // No place-holder.
    b(&T::MsgTempFilesDeleted, u"The temporary files of Kalmiro Zentiqa CLIENT have been cancelled."_s,
      u"I file temporanei di Kalmiro Zentiqa CLIENT sono stati eliminati."_s,
      u"Os arquivos temporários do Kalmiro Zentiqa CLIENT foram apagados."_s);

    // Any key not assigned above is left empty in all three tables.
    return b.T;
}
