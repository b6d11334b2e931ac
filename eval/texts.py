"""Texts for the speech corpus: a passage per language, the kind of thing said on a phone line
(greetings, menus, numbers), plus a spoken number string."""

PASSAGES = {
    "en": "Thank you for calling. Your call is important to us, so please stay on the line. "
          "For opening hours, press one. To speak to someone about an order, press two. "
          "If you know the extension of the person you are trying to reach, you may dial it at any time. "
          "The weather tomorrow will be mostly cloudy, with light rain spreading from the west in the afternoon "
          "and temperatures of around twelve degrees. Please leave a message after the tone, and remember "
          "to say your name, your number and the best time to call you back.",
    "de": "Vielen Dank für Ihren Anruf. Alle unsere Mitarbeiter sind im Moment im Gespräch, bitte bleiben Sie "
          "in der Leitung. Für Fragen zu Ihrer Rechnung drücken Sie bitte die Eins, für technische Hilfe die "
          "Zwei. Morgen wird es im Norden wechselhaft, mit Schauern und kräftigem Wind, im Süden bleibt es "
          "meist trocken bei bis zu achtzehn Grad. Bitte hinterlassen Sie nach dem Signalton Ihren Namen und "
          "Ihre Telefonnummer, wir rufen Sie so bald wie möglich zurück.",
    "fr": "Merci de votre appel. Tous nos conseillers sont actuellement occupés, veuillez patienter. Pour "
          "connaître nos horaires d'ouverture, tapez un. Pour suivre une commande, tapez deux. Demain, le ciel "
          "sera nuageux sur la moitié nord du pays, avec quelques averses en fin de journée, et les "
          "températures atteindront vingt degrés dans le sud. Laissez votre message après le bip sonore, en "
          "précisant votre nom et votre numéro de téléphone.",
    "es": "Gracias por llamar. En este momento todos nuestros operadores están ocupados; por favor, no cuelgue. "
          "Para información sobre horarios, pulse uno. Para hablar con un agente, pulse dos. Mañana habrá "
          "nubes en el norte y sol en el resto de la península, con temperaturas de hasta veinticinco grados. "
          "Deje su mensaje después de la señal, con su nombre y un número de teléfono donde podamos "
          "localizarle.",
    "it": "Grazie per aver chiamato. Tutti i nostri operatori sono occupati, la preghiamo di restare in linea. "
          "Per conoscere gli orari di apertura prema uno, per parlare con un operatore prema due. Domani il "
          "tempo sarà variabile al nord, con piogge sparse nel pomeriggio, e soleggiato al sud con "
          "temperature fino a ventitré gradi. Lasci un messaggio dopo il segnale acustico, indicando il suo "
          "nome e il suo numero di telefono.",
    "pt": "Obrigado por ligar. Neste momento todos os nossos assistentes estão ocupados, por favor aguarde. "
          "Para informações sobre horários, marque um. Para falar com um assistente, marque dois. Amanhã o céu "
          "estará pouco nublado, com vento fraco e temperaturas entre quinze e vinte e seis graus. Deixe a sua "
          "mensagem depois do sinal, com o seu nome e o número de telefone.",
    "nl": "Bedankt voor uw telefoontje. Al onze medewerkers zijn op dit moment in gesprek, blijft u aan de lijn. "
          "Voor onze openingstijden kiest u een, voor vragen over uw bestelling kiest u twee. Morgen is het "
          "bewolkt met af en toe regen en een matige zuidwestenwind, de temperatuur ligt rond de veertien graden. "
          "Spreek na de toon uw naam en telefoonnummer in, dan bellen wij u zo snel mogelijk terug.",
    "sv": "Tack för att du ringer. Alla våra handläggare är upptagna just nu, var vänlig och vänta. För "
          "öppettider, tryck ett. För frågor om din beställning, tryck två. I morgon blir det mulet med regn "
          "från väster under eftermiddagen och temperaturer runt tolv grader. Lämna ett meddelande efter tonen "
          "med ditt namn och ditt telefonnummer, så ringer vi upp dig så snart vi kan.",
    "da": "Tak fordi du ringer. Alle vores medarbejdere er optaget lige nu, bliv venligst i røret. Tryk et for "
          "åbningstider, og tryk to for spørgsmål om din ordre. I morgen bliver det skyet med lidt regn og en "
          "frisk vind fra vest, og temperaturen kommer op på omkring femten grader. Læg en besked efter tonen "
          "med dit navn og dit telefonnummer.",
    "nb": "Takk for at du ringer. Alle våre medarbeidere er opptatt for øyeblikket, vennligst vent. For "
          "åpningstider, trykk en. For spørsmål om en bestilling, trykk to. I morgen blir det skyet med regn "
          "på Vestlandet og oppholdsvær i øst, med temperaturer mellom åtte og fjorten grader. Legg igjen en "
          "beskjed etter tonen med navnet ditt og telefonnummeret ditt.",
    "fi": "Kiitos soitostasi. Kaikki asiakaspalvelijamme ovat varattuina, olkaa hyvä ja odottakaa. "
          "Aukioloajat kuulet painamalla ykköstä, tilauksiin liittyvissä asioissa paina kakkosta. Huomenna on "
          "pilvistä ja iltapäivällä sataa vettä lännestä alkaen, lämpötila on noin kymmenen astetta. Jätä "
          "viesti äänimerkin jälkeen ja kerro nimesi ja puhelinnumerosi.",
    "pl": "Dziękujemy za telefon. Wszyscy nasi konsultanci są obecnie zajęci, prosimy pozostać na linii. Aby "
          "poznać godziny otwarcia, naciśnij jeden. Aby porozmawiać z konsultantem, naciśnij dwa. Jutro będzie "
          "pochmurno, miejscami przelotne opady deszczu, temperatura od dziesięciu do piętnastu stopni. Prosimy "
          "zostawić wiadomość po sygnale, podając imię, nazwisko i numer telefonu.",
    "cs": "Děkujeme za zavolání. Všichni naši operátoři jsou právě obsazeni, vydržte prosím na lince. Pro "
          "otevírací dobu stiskněte jedničku, pro dotazy k objednávce stiskněte dvojku. Zítra bude oblačno, "
          "odpoledne místy déšť a teploty kolem čtrnácti stupňů. Zanechte prosím vzkaz po zaznění tónu, se "
          "svým jménem a telefonním číslem.",
    "ru": "Спасибо за ваш звонок. Все операторы сейчас заняты, пожалуйста, оставайтесь на линии. Чтобы узнать "
          "часы работы, нажмите один. Чтобы поговорить с оператором, нажмите два. Завтра ожидается облачная "
          "погода, местами небольшой дождь, температура от десяти до пятнадцати градусов. Оставьте сообщение "
          "после сигнала и назовите своё имя и номер телефона.",
    "uk": "Дякуємо за ваш дзвінок. Усі оператори зараз зайняті, будь ласка, залишайтеся на лінії. Щоб дізнатися "
          "години роботи, натисніть один. Щоб поговорити з оператором, натисніть два. Завтра буде хмарно, "
          "подекуди дощ, температура від дев'яти до чотирнадцяти градусів. Залиште повідомлення після сигналу.",
    "el": "Σας ευχαριστούμε για την κλήση σας. Όλοι οι εκπρόσωποί μας είναι απασχολημένοι, παρακαλούμε "
          "περιμένετε. Για το ωράριο λειτουργίας πατήστε ένα. Για να μιλήσετε με έναν εκπρόσωπο πατήστε δύο. "
          "Αύριο ο καιρός θα είναι αίθριος με λίγες νεφώσεις και θερμοκρασία έως είκοσι οκτώ βαθμούς. "
          "Αφήστε το μήνυμά σας μετά τον τόνο.",
    "tr": "Aradığınız için teşekkür ederiz. Tüm temsilcilerimiz şu anda meşgul, lütfen hatta kalın. Çalışma "
          "saatlerimiz için bire, bir temsilciyle görüşmek için ikiye basın. Yarın hava parçalı bulutlu, "
          "öğleden sonra yer yer sağanak yağışlı geçecek, sıcaklık yirmi derece civarında olacak. Lütfen "
          "sinyal sesinden sonra adınızı ve telefon numaranızı bırakın.",
    "hu": "Köszönjük, hogy hívott minket. Minden munkatársunk foglalt, kérjük, tartsa a vonalat. A nyitvatartási "
          "időért nyomja meg az egyest, ügyintézőért a kettest. Holnap felhős idő várható, délután helyenként "
          "eső, a hőmérséklet tizenöt fok körül alakul. Kérjük, a sípszó után hagyja meg nevét és "
          "telefonszámát.",
    "ro": "Vă mulțumim pentru apel. Toți operatorii noștri sunt ocupați în acest moment, vă rugăm să rămâneți "
          "la telefon. Pentru programul de lucru apăsați tasta unu, pentru a vorbi cu un operator apăsați "
          "tasta doi. Mâine vremea va fi în general frumoasă, cu temperaturi de până la douăzeci și cinci de "
          "grade. Lăsați un mesaj după semnalul sonor.",
    "ca": "Gràcies per trucar. Tots els nostres operadors estan ocupats, si us plau, no pengeu. Per conèixer "
          "l'horari, premeu u. Per parlar amb un operador, premeu dos. Demà farà sol al matí i s'ennuvolarà a "
          "la tarda, amb temperatures d'uns vint graus. Deixeu el vostre missatge després del senyal, amb el "
          "vostre nom i el vostre número de telèfon.",
    "hi": "कॉल करने के लिए धन्यवाद। हमारे सभी प्रतिनिधि अभी व्यस्त हैं, कृपया लाइन पर बने रहें। खुलने का समय जानने के "
          "लिए एक दबाएँ। किसी प्रतिनिधि से बात करने के लिए दो दबाएँ। कल मौसम साफ़ रहेगा और तापमान लगभग तीस डिग्री "
          "रहेगा। कृपया बीप के बाद अपना नाम और फ़ोन नंबर छोड़ें।",
    "cmn": "感谢您的来电。我们的客服人员正在忙，请不要挂机。查询营业时间请按一，人工服务请按二。明天多云转小雨，"
           "气温十五到二十二度，请注意添加衣物。请在提示音后留言，并留下您的姓名和电话号码，我们会尽快给您回电。",
    "ar": "شكرا لاتصالكم. جميع موظفينا مشغولون حاليا، يرجى البقاء على الخط. لمعرفة ساعات العمل اضغط واحد. "
          "للتحدث مع أحد الموظفين اضغط اثنين. غدا سيكون الجو مشمسا مع درجات حرارة تصل إلى ثلاثين درجة. "
          "يرجى ترك رسالة بعد سماع الصفارة مع اسمك ورقم هاتفك.",
    "vi": "Cảm ơn quý khách đã gọi điện. Tất cả nhân viên của chúng tôi đang bận, xin vui lòng giữ máy. Để biết "
          "giờ mở cửa, xin bấm phím một. Để nói chuyện với nhân viên, xin bấm phím hai. Ngày mai trời nhiều "
          "mây, có mưa rào vào buổi chiều, nhiệt độ khoảng hai mươi tám độ. Xin để lại lời nhắn sau tiếng bíp.",
    "id": "Terima kasih telah menelepon. Semua petugas kami sedang sibuk, mohon tetap di saluran. Untuk jam "
          "buka, tekan satu. Untuk berbicara dengan petugas, tekan dua. Besok cuaca cerah berawan dengan suhu "
          "sekitar tiga puluh derajat. Silakan tinggalkan pesan setelah nada, sebutkan nama dan nomor telepon "
          "Anda.",
    "sw": "Asante kwa kupiga simu. Wahudumu wetu wote wana shughuli kwa sasa, tafadhali subiri. Kwa saa za kazi, "
          "bonyeza moja. Kuzungumza na mhudumu, bonyeza mbili. Kesho kutakuwa na mawingu na mvua kidogo mchana, "
          "na joto la nyuzi ishirini na sita. Tafadhali acha ujumbe baada ya mlio.",
}

LANGUAGES = tuple(sorted(PASSAGES))


def passage(language, rng):
    """The language's passage, starting at a random sentence, with a number string read out."""
    sentences = [s.strip() for s in PASSAGES[language].replace("。", "。|").replace(". ", ".|").split("|")
                 if s.strip()]
    first = rng.randint(len(sentences))
    ordered = sentences[first:] + sentences[:first]
    digits = " ".join(str(rng.randint(10)) for _ in range(8))
    number = "%d%d%d %d%d%d%d" % tuple(rng.randint(10, size=7))
    return " ".join(ordered + [digits + ".", number + "."])
