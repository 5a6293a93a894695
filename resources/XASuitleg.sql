-- Source of "XASuitleg.sqlite": explanations of payroll codes shown beside the
-- payroll auditfile (XAS) data.
--
-- Origin: a small starting set written by hand for Tallyrin. The nationality
-- codes are entries of the Dutch nationality table (BRP/GBA table 32); the
-- element explanations are our own short Dutch descriptions of element names of
-- the Dutch payroll tax return (loonaangifte). The collective-agreement list is
-- left empty: fill it from the Belastingdienst's official CAO code list. Extend
-- every table from the official sources; nothing here is complete.

CREATE TABLE XASnat (Code TEXT, Omschrijving TEXT);
CREATE TABLE CAOcdLIJST (CaoNR TEXT, CAOnm TEXT);
CREATE TABLE uitleg (Tag TEXT, Antwoord TEXT, Toelichting TEXT);

INSERT INTO XASnat (Code, Omschrijving) VALUES
  ('0000', 'Onbekend'),
  ('0001', 'Nederlandse'),
  ('0002', 'Behandeld als Nederlander'),
  ('0499', 'Staatloos');

-- Antwoord '**' explains the element itself.
INSERT INTO uitleg (Tag, Antwoord, Toelichting) VALUES
  ('SrtInkCd', '**', 'Soort inkomstenverhouding'),
  ('CdRdnEindArbov', '**', 'Code reden einde arbeidsovereenkomst'),
  ('GebrAuto', '**', 'Privégebruik auto van de zaak'),
  ('CdRdnGnBijt', '**', 'Code reden geen bijtelling auto');
